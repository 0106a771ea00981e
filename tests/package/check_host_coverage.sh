#!/usr/bin/env bash
# Every routine of the public headers (the C99 table of tests/host lists them, and check_exports.sh keeps
# that table equal to the headers) is called from one of the C99 sources of tests/host, and has a row of
# its own in the careless-host table, whose row names start with the routine's name.
set -euo pipefail
host=$(dirname "$0")/../host

routines=$(sed -n '/routines\[\] = {/,/^};/p' "$host/c_export_table.c" |
    sed -nE 's/^ *\{"([A-Za-z_0-9]+)", .*/\1/p' | sort -u)

# Comments and the texts between quotes are no calls.
calls=$(for source in "$host"/c_*.c; do
    [ "$(basename "$source")" = c_export_table.c ] || cat "$source"
done | sed -E 's://.*$::; s:"([^"\\]|\\.)*"::g' | perl -0pe 's:/\*.*?\*/::gs' |
    grep -oE '[A-Za-z_][A-Za-z_0-9]*[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' | sort -u)

rows=$(grep -oE '\{"[A-Za-z_][A-Za-z_0-9]*[ "]' "$host/careless_host_test.cpp" |
    sed -E 's/^\{"//; s/[ "]$//' | sort -u)

uncalled=$(comm -23 <(echo "$routines") <(echo "$calls"))
rowless=$(comm -23 <(echo "$routines") <(echo "$rows"))
[ -z "$uncalled" ] || printf 'Declared but never called from the C99 test (%d):\n%s\n' "$(wc -l <<<"$uncalled")" "$uncalled"
[ -z "$rowless" ] || printf 'Declared but without a careless-host row (%d):\n%s\n' "$(wc -l <<<"$rowless")" "$rowless"
echo "$(wc -l <<<"$routines") routines declared"
[ -n "$routines" ] && [ -z "$uncalled$rowless" ]
