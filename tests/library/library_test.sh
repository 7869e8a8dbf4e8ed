#!/usr/bin/env bash
# The installed library, used by a program outside this tree: cmake --install of the library
# alone into a scratch prefix, then a small program built against that copy only, once through
# find_package(Velmora) and once through pkg-config, finds a station on a sample extract and
# prints exactly what zelbtool prints for it.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "library test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" --component Library > /dev/null
libdir=$(find "$prefix" -name 'libkv.so.*.*' -printf '%h\n' | head -1)
[ -n "$libdir" ] || fail "no libkv.so.MAJOR.MINOR.PATCH under $prefix"
soname=$(objdump -p "$libdir"/libkv.so | awk '$1 == "SONAME" { print $2 }')
[[ $soname =~ ^libkv\.so\.[0-9]+$ ]] || fail "libkv has no versioned soname: '$soname'"
[ -e "$libdir/$soname" ] || fail "no $soname beside libkv.so"
[ -f "$prefix/include/kv/data/Tdm_zelb.h" ] && [ -f "$prefix/include/kv/common/Exceptions.h" ] ||
    fail "the headers are not under include/kv/ in their folders"
if grep -rlE '#include <Q|#include "(app|widgets|translate|settings|tools)/' "$prefix/include/kv"; then
    fail "an installed header needs something outside the library"
fi

# A small extract with its production indexes, and a station of it as zelbtool finds it.
source "$source/scripts/demo.sh"   # index_extract
"$build/tools/sampleextract" --fm 60 --tv 10 --am 5 --keep-tables "$work" > /dev/null
extract=$work/tables
index_extract "$extract"
read -r call banner < <("$build/xbase/xbtool" records "$extract/FMSTATIO.DBF" --csv |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
             $col["BANNER"] != "XX" { print $col["CALL_SIGN"], $col["BANNER"]; exit }')
[ -n "$call" ] || fail "no FM station in the sample"
expected=$("$build/data/zelbtool" --folder "$extract" find fm "$call" "$banner")
[ -n "$expected" ] || fail "zelbtool printed nothing for $call $banner"

# Through the CMake package, with nothing of the build tree on the search paths.
cmake -S "$source/tests/library/outside" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "find_package(Velmora) failed"; }
cmake --build "$work/cmake-build" > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the CMake build failed"; }
actual=$("$work/cmake-build/findstation" "$extract" "$call" "$banner") || fail "the CMake-built program failed"
[ "$actual" = "$expected" ] || fail "the CMake-built program printed another record:
$actual
zelbtool:
$expected"

# Through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists velmora || fail "pkg-config does not know velmora"
# shellcheck disable=SC2046
c++ -o "$work/findstation-pc" "$source/tests/library/outside/findstation.cpp" \
    $(pkg-config --cflags --libs velmora) -Wl,-rpath,"$libdir" || fail "the pkg-config build failed"
actual=$("$work/findstation-pc" "$extract" "$call" "$banner") || fail "the pkg-config-built program failed"
[ "$actual" = "$expected" ] || fail "the pkg-config-built program printed another record"
ldd "$work/findstation-pc" | grep -q "$libdir/$soname" || fail "the program did not load the installed $soname"
echo "library test: passed ($call $banner found through both)"
