#!/usr/bin/env bash
# run_checked.sh JAVA ARGS...
# Runs a JVM test under LANG=C (default charset US-ASCII) and fails when the
# JVM exits non-zero or -Xcheck:jni reports a fault of the natives.
set -uo pipefail
out=$(env LANG=C LC_ALL=C "$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ $status -ne 0 ]; then exit $status; fi
if printf '%s\n' "$out" | grep -qE 'WARNING in native method|FATAL ERROR in native method'; then
  echo "-Xcheck:jni reported a fault"
  exit 1
fi
