#!/usr/bin/env bash
# Installs, with apt, every Debian package that building, running and testing Velmora needs,
# and only those that are missing. Runs as root (or through sudo when it is there).
set -euo pipefail

packages=(
    g++ make cmake pkg-config    # toolchain
    libgtest-dev libgmock-dev    # tests
    libbenchmark-dev             # bench/
    fp-compiler fp-units-db libdbd-xbase-perl   # independent dBASE readers in the xBase tests
    qt6-base-dev                 # dialogs and the bilingual interface
    qt6-translations-l10n        # Qt's own texts (message box buttons) in French
    libcurl4-openssl-dev libzip-dev   # download and extraction
    libicu-dev                   # French collation of the hot lists
    libsqlite3-dev               # reference of the extract reader's benchmark (bench/data)
    libcpp-httplib-dev           # local HTTP server and proxy in the tests
    libssl-dev                   # checksums of the installed extract, the tests' HTTPS server
    ca-certificates              # certificate authorities for HTTPS downloads
    curl unzip time              # reference tools and timing of the update benchmarks
    locales                      # fr_FR.UTF-8: the parsers' tests also run under a French locale
    libsqlite3-dev               # the central database reader's embedded backend
    unixodbc-dev                 # the central database reader on a server (ODBC)
    libltdl-dev                  # libltdl.a: zelbtool links ODBC statically (data/CMakeLists.txt)
    postgresql                   # a PostgreSQL server the central reader's tests start themselves
    odbc-postgresql              # its ODBC driver
    sqlite3                      # reference of the find benchmark (bench/data/find_process_bench.sh)
    libsodium-dev                # signatures of downloaded extracts (minisign's format)
    minisign                     # signs the tests' and the demo's sample archives
    clang-format                 # CI refuses a C++ file it would change (scripts/format.sh)
    dpkg-dev file binutils       # the Debian package: its dependencies computed, its binaries checked
    lintian                      # the package's own check (tests/package)
    python3-jsonschema           # the JSON outputs checked against docs/schemas/ in the tests
    fonts-dejavu-core            # the forms' font: their texts measure the same on every machine
    pybind11-dev python3-dev     # the Python module velmora (python/)
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages are installed"
else
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Our users run French desktops: the tests of every parser also run under this locale.
if ! locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
    echo "setup: generating the fr_FR.UTF-8 locale"
    if [ -f /etc/locale.gen ]; then
        $sudo sed -i 's/^# *\(fr_FR\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^fr_FR.UTF-8 UTF-8' /etc/locale.gen || echo 'fr_FR.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
        $sudo locale-gen
    else
        $sudo localedef -i fr_FR -f UTF-8 fr_FR.UTF-8
    fi
fi
