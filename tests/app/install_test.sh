#!/usr/bin/env bash
# cmake --install puts the programs, the files velmora looks for beside itself, the commands, a
# desktop entry, an icon, the man pages, the systemd user units and the licence in a prefix; the
# installed program runs from there and finds its files.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/velmora
for file in velmora indexit.exe xbtool zelbtool; do
    [ -x "$lib/$file" ] || fail "$lib/$file is missing or not executable"
done
for file in tools/listndx.bat tools/listmdx.dat app/Velmora.html; do
    cmp -s "$lib/$(basename "$file")" "$source/$file" || fail "$lib/$(basename "$file") differs from $file"
done
for program in velmora xbtool zelbtool; do
    [ "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$lib/$program")" ] ||
        fail "bin/$program does not lead to the program"
done
desktop=$prefix/share/applications/velmora.desktop
grep -qx "Exec=$lib/velmora" "$desktop" || fail "the desktop entry does not start $lib/velmora"
grep -qx "Icon=velmora" "$desktop" || fail "the desktop entry names no icon"
[ -s "$prefix/share/icons/hicolor/scalable/apps/velmora.svg" ] || fail "no icon"
for page in velmora xbtool zelbtool; do
    gzip -dc "$prefix/share/man/man1/$page.1.gz" | cmp -s - "$source/man/$page.1" ||
        fail "no man page $page.1.gz"
done
units=$prefix/lib/systemd/user
grep -qx "ExecStart=$prefix/bin/velmora --headless --quiet" "$units/velmora.service" ||
    fail "the service does not start the installed command"
cmp -s "$units/velmora.timer" "$source/app/velmora.timer" || fail "no timer unit"
grep -q 'Permission is hereby granted' "$prefix/share/doc/velmora/copyright" || fail "no copyright file"
# systemd's own check of the units, where systemd is there (it wants a runtime folder).
if command -v systemd-analyze > /dev/null; then
    mkdir -m 700 "$work/runtime"
    XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --man=no --user "$units/velmora.timer" \
        "$units/velmora.service" || fail "systemd refuses the units"
fi
"$prefix/bin/velmora" --version | grep -q '^Velmora [0-9]' || fail "the installed program has no version"

# A headless run of the installed program, started through the command: its system check finds
# the helper files beside the program, so the run goes on to the download (which fails here).
mkdir "$work/db" "$work/home"
run() {
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" \
        TMPDIR="$work" "$prefix/bin/velmora" --headless --url http://127.0.0.1:9/baserad.zip \
        --folder "$work/db/" --retries 0 --connect-timeout 2 --log "$work/log" 2>&1 || true
}
output=$(run)
case $output in
    *"must be present"*) fail "the installed program misses its helper files: $output" ;;
    *"Unable to download"*) ;;
    *) fail "unexpected output of the installed program: $output" ;;
esac
rm "$lib/listmdx.dat"
case $(run) in
    *"File 'listMdx.dat' must be present in order to create MDX files"*) ;;
    *) fail "the installed program did not look for listmdx.dat beside itself" ;;
esac
echo "install test: passed"
