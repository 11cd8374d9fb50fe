#!/bin/sh
# Puts a message on the panel through epd-web's HTTP API, then prints what the server says of it.
#   examples/web/show-message.sh TEXT [TITLE]
# EPD_WEB is the server (default http://127.0.0.1:8080) and EPD_WEB_TOKEN its access token (default:
# the token file of a server started by this user, ~/.local/state/epd-web/token).
set -eu
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: show-message.sh TEXT [TITLE]" >&2; exit 2; }
server=${EPD_WEB:-http://127.0.0.1:8080}
token=${EPD_WEB_TOKEN:-$(cat "${XDG_STATE_HOME:-$HOME/.local/state}/epd-web/token")}

# The JSON body, every character of the text kept (Debian's python3 quotes it).
body=$(python3 -c 'import json, sys; print(json.dumps(dict(zip(("text", "title"), sys.argv[1:]))))' "$@")
# --fail-with-body: an error's answer names the problem, and the script ends with curl's status.
curl --silent --show-error --fail-with-body -H "Authorization: Bearer $token" \
    -H "Content-Type: application/json" -d "$body" "$server/api/text"
echo
curl --silent --show-error --fail-with-body -H "Authorization: Bearer $token" "$server/api/status"
echo
