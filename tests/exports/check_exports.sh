#!/usr/bin/env bash
# check_exports.sh LIBRARY EXPECTED
# The library exports exactly the symbols of EXPECTED (one demangled name per
# line, '#' comments allowed), besides the linker's own markers.
set -euo pipefail
lib=$1
expected=$2
symbols=$(nm -D --defined-only -C "$lib")
actual=$(printf '%s\n' "$symbols" | awk 'NF { $1=""; $2=""; sub(/^  /, ""); print }' |
         { grep -vxE '_init|_fini|_edata|_end|__bss_start' || true; } | sort -u)
want=$({ grep -vE '^[[:space:]]*(#|$)' "$expected" || true; } | sort -u)
if [ "$actual" != "$want" ]; then
  echo "exported symbols differ from $expected:"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$actual") || true
  exit 1
fi
echo "exports match ($(printf '%s' "$actual" | grep -c . || true) symbols)"
