#!/usr/bin/env bash
# scripts/check-format.sh: fails when clang-format (Debian's, with the root
# .clang-format) would change any tracked C or C++ source, and names those
# files. Fix one with `clang-format -i FILE`, or only your changed lines with
# `git clang-format`.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/packages.txt)"; exit 2; }
report="$(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
  xargs -0 -r clang-format --dry-run --Werror 2>&1 || true)"
files="$(printf '%s\n' "$report" | sed -n 's/^\([^ :][^:]*\):[0-9]*:[0-9]*: \(error\|warning\):.*/\1/p' | sort -u)"
if [ -n "$files" ]; then
  printf 'needs clang-format: %s\n' $files
  exit 1
fi
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  exit 1
fi
echo "format: every tracked C/C++ source is clean"
