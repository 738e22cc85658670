#!/bin/sh
# qt_shard.sh <Qt Test program> <k> <n>: runs shard k of n of the program, its k-th, (k+n)-th ...
# test functions, so that one long program is several ctest entries that CI runs side by side.
# A program that cannot list its functions fails the shard.
set -u
program=$1 k=$2 n=$3
list=$("$program" -functions) || { echo "$program -functions failed" >&2; exit 1; }
all=$(printf '%s\n' "$list" | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
[ -n "$all" ] || { echo "$program lists no test functions" >&2; exit 1; }
mine=$(printf '%s\n' "$all" | awk -v k="$k" -v n="$n" '(NR - 1) % n == k - 1')
[ -n "$mine" ] || exit 0
# shellcheck disable=SC2086  # one argument per function name
exec "$program" $mine
