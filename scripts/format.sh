#!/usr/bin/env bash
# Formats every C++ file of the repository with clang-format (.clang-format); with --check,
# changes nothing and fails, naming each file, when one is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    if ! clang-format --dry-run -Werror "${files[@]}"; then
        echo "format: the files above are not formatted; ./scripts/format.sh formats them" >&2
        exit 1
    fi
    echo "format: all ${#files[@]} C++ files are formatted"
else
    clang-format -i "${files[@]}"
fi
