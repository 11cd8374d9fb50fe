#!/usr/bin/env bash
# A command added to the controller's command table without a handler in the emulated panel must not
# build. The emulator's source is compiled against the table as it is (which must build) and against
# a copy of the models' folder whose table has one command more (which must fail, on the handler
# table's check).
# usage: unmodelled_command.sh COMPILER SOURCE_DIR WORK_DIR
set -euo pipefail
compiler=$1 source=$2 work=$3

rm -rf "$work"
mkdir -p "$work/extra"
cp "$source"/lib/models/*.h "$work/extra/"
sed 's/^constexpr EpdCommand EPD_COMMANDS\[\] = {$/&\n    {0x7F, 0},/' "$source/lib/models/epd_commands.h" \
    >"$work/extra/epd_commands.h"
grep -q '^    {0x7F, 0},$' "$work/extra/epd_commands.h"

compile() {
    "$compiler" -std=c++20 -fsyntax-only -I "$source/lib/emulated" -I "$source/lib/panel_side" \
        -I "$source/include" -I "$source/lib/board" -I "$source/picture/panel" -I "$source/picture/imageio/include" "$@" \
        "$source/lib/emulated/emulated_panel.cpp"
}
compile -I "$source/lib/models"
if compile -I "$work/extra" 2>"$work/errors"; then
    echo "the emulated panel built with a command it has no handler for" >&2
    exit 1
fi
grep -q "every command of EPD_COMMANDS needs its handler here" "$work/errors"
