#!/usr/bin/env bash
# The Debian package: built by CPack from this build, unpacked into a scratch root (dpkg -x: no
# root, nothing changed on the machine), its programs run from there: an update from a local
# server into a scratch folder, that folder verified, the tools' help. lintian, where it is
# installed, reports no error.
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/package" -maxdepth 1 -name 'velmora_*.deb')
[ -f "$deb" ] || fail "no velmora_*.deb made"

# What the package says about itself.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libcurl4 libzip4 libsodium23; do
    [[ $depends == *"$library"* ]] || fail "the computed dependencies miss $library: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/lib/velmora/velmora ./usr/lib/velmora/indexit.exe ./usr/lib/velmora/xbtool \
            ./usr/lib/velmora/zelbtool ./usr/lib/velmora/listndx.bat ./usr/lib/velmora/listmdx.dat \
            ./usr/lib/velmora/Velmora.html ./usr/bin/velmora ./usr/bin/xbtool ./usr/bin/zelbtool \
            ./usr/share/applications/velmora.desktop \
            ./usr/share/icons/hicolor/scalable/apps/velmora.svg \
            ./usr/share/man/man1/velmora.1.gz ./usr/share/man/man1/xbtool.1.gz \
            ./usr/share/man/man1/zelbtool.1.gz ./usr/lib/systemd/user/velmora.service \
            ./usr/lib/systemd/user/velmora.timer ./usr/share/doc/velmora/copyright \
            ./usr/share/doc/velmora/changelog.gz; do
    grep -qx -- "$path" <<< "$contents" || fail "the package has no $path"
done
if grep -E '^\./usr/(include|lib/.*/cmake|lib/.*pkgconfig)' <<< "$contents"; then
    fail "the package holds the library's developer files"
fi

root=$work/root
dpkg -x "$deb" "$root"
lib=$root/usr/lib/velmora
for program in velmora indexit.exe xbtool zelbtool; do
    file -L "$lib/$program" | grep -q ', stripped' || fail "$program is not stripped"
    if objdump -p "$lib/$program" | grep -qE 'R(UN)?PATH'; then
        fail "$program sets a library search path"
    fi
done
# The systemd units start the packaged command and are not enabled by the package.
grep -qx 'ExecStart=/usr/bin/velmora --headless --quiet' "$root/usr/lib/systemd/user/velmora.service" ||
    fail "the service does not start /usr/bin/velmora"
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qE 'postinst|prerm'; then
    fail "the package runs maintainer scripts (it must not enable the timer)"
fi

"$root/usr/bin/velmora" --version | grep -q '^Velmora [0-9]' || fail "velmora --version failed"
"$root/usr/bin/zelbtool" --help | grep -q '^usage: zelbtool' || fail "zelbtool --help failed"
"$root/usr/bin/xbtool" --help | grep -q '^usage: xbtool' || fail "xbtool --help failed"

# An update by the unpacked program from a local server, then the folder verified by it.
# shellcheck source=../../scripts/demo.sh
source "$source/scripts/demo.sh"   # serve_sample: sets `server` and `url`
serve_sample "$work/served" --fm 40 --tv 8 --am 4 > /dev/null
mkdir -p "$work/db" "$work/home"
velmora() {
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" \
        TMPDIR="$work" "$root/usr/bin/velmora" --headless "$@"
}
velmora --url "$url" --folder "$work/db/" --retries 0 --log "$work/log" > "$work/update.out" 2>&1 ||
    { cat "$work/update.out"; fail "the unpacked program's update failed"; }
[ -f "$work/db/FMSTATIO.MDX" ] || fail "the update installed no index"
velmora --verify "$work/db/" > "$work/verify.out" 2>&1 ||
    { cat "$work/verify.out"; fail "the unpacked program does not verify the folder it installed"; }
echo 'damaged' >> "$work/db/FMSTATIO.DBF"
if velmora --verify "$work/db/" > /dev/null 2>&1; then
    fail "a damaged folder was verified"
fi

if command -v lintian > /dev/null; then
    lintian --tag-display-limit 0 "$deb" > "$work/lintian.out" 2>&1 || true
    cat "$work/lintian.out"
    if grep -q '^E:' "$work/lintian.out"; then
        fail "lintian reports errors"
    fi
fi
echo "package test: passed ($(basename "$deb"))"
