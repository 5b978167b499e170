#!/usr/bin/env bash
# Fails, listing the files, when a C++ source or header of the repository is not formatted as
# .clang-format says. Run by the test command; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=$(clang-format --dry-run "${files[@]}" 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
  echo "These files are not formatted (clang-format -i FILE):"
  echo "$bad"
  exit 1
fi
