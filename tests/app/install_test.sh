#!/usr/bin/env bash
# cmake --install puts the program, the files it looks for beside itself, a command, a desktop
# entry, an icon and the man pages in a prefix; the installed program runs from there and finds
# its files.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/lib/velmora
for file in velmora indexit.exe xbtool; do
    [ -x "$lib/$file" ] || fail "$lib/$file is missing or not executable"
done
for file in tools/listndx.bat tools/listmdx.dat app/Velmora.html; do
    cmp -s "$lib/$(basename "$file")" "$source/$file" || fail "$lib/$(basename "$file") differs from $file"
done
[ "$(readlink -f "$prefix/bin/velmora")" = "$(readlink -f "$lib/velmora")" ] ||
    fail "bin/velmora does not lead to the program"
desktop=$prefix/share/applications/velmora.desktop
grep -qx "Exec=$lib/velmora" "$desktop" || fail "the desktop entry does not start $lib/velmora"
grep -qx "Icon=velmora" "$desktop" || fail "the desktop entry names no icon"
[ -s "$prefix/share/icons/hicolor/scalable/apps/velmora.svg" ] || fail "no icon"
for page in velmora xbtool zelbtool; do
    cmp -s "$prefix/share/man/man1/$page.1" "$source/man/$page.1" || fail "no man page $page.1"
done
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
