#!/usr/bin/env bash
# Installs the Debian packages that dev/scripts/build-deb made, uses them and removes them again with
# apt-get, as on this machine, without changing it: in a mount namespace of its own, an overlay
# whose lower layer is the root file system and whose upper layer a tmpfs is chrooted into, so
# that apt, dpkg, the maintainer scripts and the programs run as on the machine itself (its
# packages, its dash, deb-systemd-helper and py3compile), and all they write lands in the upper
# layer, gone with the namespace. What is in that layer is what the packages did:
#   - apt-get installs them and nothing else (their dependencies are all on the machine);
#   - after the install: nothing but the packages' files, the Python package's byte code and the
#     records of dpkg, apt, deb-systemd-helper and man-db's index of the manual pages (no user,
#     group, enabled unit or other file), each program's manual page and bash completion among
#     the files;
#   - epd-show --text hi on the emulated panel gives the same picture as the build's own epd-show,
#     Debian's python3 imports epd2in13 from /usr/lib/python3/dist-packages with the project's
#     version, pkg-config knows epd2in13, a program builds against it, systemd-analyze finds
#     every unit sound;
#   - after apt-get remove --purge: nothing but those records.
# Needs root (the namespace, the mounts and the chroot); exits 77, skipped, without it.
# usage: check_deb.sh PACKAGES_DIR BUILD_DIR [QEMU]
#   BUILD_DIR: the build whose epd-show gives the expected picture (for an ARM package, a host build)
#   QEMU: the qemu-user program that runs the ARM programs of an ARM package
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    [ $# -ge 2 ] || { echo "usage: check_deb.sh PACKAGES_DIR BUILD_DIR [QEMU]" >&2; exit 2; }
    if [ "$(id -u)" -ne 0 ]; then
        echo "check_deb.sh: skipped: installing the packages in a scratch overlay needs root"
        exit 77
    fi
    exec unshare --mount --propagation private "$0" --inside "$(cd "$1" && pwd)" "$(cd "$2" && pwd)" "${3:-}"
fi
packages=$2 build=$3 qemu=$4
examples=$(cd "$(dirname "$0")/../../examples" && pwd)

scratch=$(mktemp -d)
mount -t tmpfs -o mode=0755 epd-deb-check "$scratch"
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
mount -t overlay epd-deb-check -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root"
root=$scratch/root upper=$scratch/upper
mount --rbind /dev "$root/dev"
mount --rbind /proc "$root/proc"
# The chroot's own scratch and run-time folders, outside the layer that is looked at.
mount -t tmpfs -o mode=1777 epd-deb-check-tmp "$root/tmp"
mount -t tmpfs -o mode=0755 epd-deb-check-run "$root/run"

debs=()
for deb in "$packages"/*.deb; do
    case "$deb" in *-dbgsym_*) continue ;; esac
    cp "$deb" "$root/tmp/"
    debs+=("/tmp/$(basename "$deb")")
done
names=()
for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$root$deb" Package)")
done
version=$(dpkg-deb -f "$root${debs[0]}" Version)

in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# Every file the layer holds outside the records of dpkg, apt and man-db (whose trigger indexes the
# manual pages), and every folder it made (a folder that the machine has, copied up to hold a new
# file, is the machine's).
left_behind() {
    (cd "$upper" && find . -mindepth 1 \( -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache/apt \
        -o -path ./var/cache/man \
        -o -path ./var/cache/debconf -o -path ./var/log \) -prune -o -print) | sed 's|^\.||' | while read -r path; do
        if [ -d "$upper$path" ] && [ ! -L "$upper$path" ] && [ -d "$path" ]; then continue; fi
        echo "$path"
    done | sort
}

echo "== apt-get install ${names[*]} $version"
# Nothing but the packages themselves to install: their dependencies are all on the machine.
in_root apt-get install -s -q --no-install-recommends "${debs[@]}" | sed -n 's/^Inst \([^ :]*\)[^ ]* .*/\1/p' | sort >"$scratch/new"
printf '%s\n' "${names[@]}" | sort | cmp -s - "$scratch/new" ||
    { echo "check_deb.sh: apt-get would install: $(echo $(cat "$scratch/new"))"; exit 1; }
in_root apt-get install -y -q --no-install-recommends "${debs[@]}" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; echo "check_deb.sh: apt-get install failed"; exit 1; }

# What the install left: the packages' files and folders (as listed, and where /lib is a link to
# /usr/lib, where they are), byte code beside the Python files, and deb-systemd-helper's note of
# the links that each unit would make once enabled.
in_root dpkg -L "${names[@]}" | grep -v "^$" >"$scratch/listed"
{ cat "$scratch/listed"; in_root xargs -d '\n' realpath <"$scratch/listed"; } | sort -u >"$scratch/owned"
left_behind | grep -v -e '/__pycache__\(/\|$\)' -e '^/var/lib/systemd/deb-systemd\(-user\)\?-helper-enabled\(/[^/]*\.dsh-also\)\?$' |
    comm -23 - "$scratch/owned" >"$scratch/added" || true
if [ -s "$scratch/added" ]; then
    echo "check_deb.sh: the install added what no package holds:"
    cat "$scratch/added"
    exit 1
fi
grep -q '^/usr/bin/epd-show$' "$scratch/owned"
for program in $(grep '^/usr/bin/' "$scratch/listed" | sed 's|^/usr/bin/||'); do
    grep -qx "/usr/share/man/man1/$program.1.gz" "$scratch/owned" || { echo "check_deb.sh: no manual page for $program"; exit 1; }
    grep -qx "/usr/share/bash-completion/completions/$program" "$scratch/owned" ||
        { echo "check_deb.sh: no bash completion for $program"; exit 1; }
done
in_root man -w epd-show | grep -qx /usr/share/man/man1/epd-show.1.gz

echo "== epd-show --text hi on the emulated panel"
run=()
[ -z "$qemu" ] || run=("$qemu")
mkdir "$root/tmp/show" "$scratch/expected"
in_root sh -c 'cd /tmp/show && EPD_LINK=emulated "$@" --text hi' sh "${run[@]}" /usr/bin/epd-show
(cd "$scratch/expected" && EPD_LINK=emulated "$build/programs/epd-show/epd-show" --text hi)
cmp "$root/tmp/show/epd-sim-out/01-full.png" "$scratch/expected/epd-sim-out/01-full.png"

if printf '%s\n' "${names[@]}" | grep -qx python3-epd2in13; then
    echo "== python3 -c 'import epd2in13'"
    imported=$(in_root python3 -c 'import epd2in13; print(epd2in13.__file__, epd2in13.__version__)')
    [ "$imported" = "/usr/lib/python3/dist-packages/epd2in13/__init__.py $version" ] ||
        { echo "check_deb.sh: python3 imported: $imported"; exit 1; }
fi

echo "== the -dev package: pkg-config, and a program built against it"
# The package's own architecture's folder, as a cross build's pkg-config reads it.
multiarch=$(dpkg-architecture -a "$(dpkg-deb -f "$root${debs[0]}" Architecture)" -qDEB_HOST_MULTIARCH 2>/dev/null)
[ "$(in_root env PKG_CONFIG_LIBDIR="/usr/lib/$multiarch/pkgconfig:/usr/lib/pkgconfig:/usr/share/pkgconfig" pkg-config --modversion epd2in13)" = "$version" ]
if [ -z "$qemu" ]; then
    cp "$examples/hello/hello.cpp" "$root/tmp/"
    in_root sh -c 'cd /tmp && g++ -std=c++20 hello.cpp $(pkg-config --cflags --libs epd2in13-sim) -o hello &&
        mkdir run && cd run && ../hello'
    test -s "$root/tmp/run/epd-sim-out/01-full.png"
fi

echo "== systemd-analyze verify"
mkdir -m 0700 "$root/tmp/runtime"
units=$(grep -E '^/(usr/)?lib/systemd/(system|user)/.+\.service$' "$scratch/owned")
for unit in $units; do
    mode=()
    case "$unit" in */user/*) mode=(--user) ;; esac
    found=$(in_root env XDG_RUNTIME_DIR=/tmp/runtime systemd-analyze "${mode[@]}" verify "$unit" 2>&1) ||
        { echo "$found"; exit 1; }
    [ -z "$found" ] || { echo "check_deb.sh: $unit: $found"; exit 1; }
done

echo "== apt-get remove --purge"
in_root apt-get remove --purge -y -q "${names[@]}" >"$scratch/remove.log" 2>&1 ||
    { cat "$scratch/remove.log"; echo "check_deb.sh: apt-get remove failed"; exit 1; }
left_behind >"$scratch/left"
if [ -s "$scratch/left" ]; then
    echo "check_deb.sh: the removal left:"
    cat "$scratch/left"
    exit 1
fi
echo "check_deb.sh: ${names[*]} $version installed, used and removed, nothing added or left behind"
