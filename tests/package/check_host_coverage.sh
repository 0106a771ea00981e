#!/usr/bin/env bash
# Every routine of the public headers (the C99 table of tests/host lists them, and check_exports.sh keeps
# that table equal to the headers) has a row of its own in the careless-host table, whose row names start
# with the routine's name, and is called from one of the C99 sources of tests/host, unless
# tests/host/c_uncalled.txt lists it among those still waiting for a C99 call. That list must stay exact.
set -euo pipefail
host=$(dirname "$0")/../host

routines=$(sed -n '/routines\[\] = {/,/^};/p' "$host/c_export_table.c" |
    sed -nE 's/^ *\{"([A-Za-z_0-9]+)", .*/\1/p' | sort -u)

# Comments and the texts between quotes are no calls. A NAME(f) of the geometry checks calls both f and fd.
calls=$(for source in "$host"/c_*.c; do
    [ "$(basename "$source")" = c_export_table.c ] || cat "$source"
done | sed -E 's://.*$::; s:"([^"\\]|\\.)*"::g' | perl -0pe 's:/\*.*?\*/::gs' |
    sed -E 's/SINGLE\(([A-Za-z_0-9]+)\)/\1/g; s/NAME\(([A-Za-z_0-9]+)\)\(/\1(\1d(/g' |
    grep -oE '[A-Za-z_][A-Za-z_0-9]*[[:space:]]*\(' | sed -E 's/[[:space:]]*\($//' | sort -u)

# The table of what each routine promises to refuse names routines too, but holds no rows.
rows=$(sed '/^const Promise\* promiseOf(/,/^}/d' "$host/careless_host_test.cpp" |
    grep -oE '\{"[A-Za-z_][A-Za-z_0-9]*[ "]' |
    sed -E 's/^\{"//; s/[ "]$//' | sort -u)

waiting=$({ grep -v '^#' "$host/c_uncalled.txt" || true; } | sort -u)
uncalled=$(comm -23 <(echo "$routines") <(echo "$calls") | comm -23 - <(echo "$waiting"))
stale=$(comm -12 <(echo "$waiting") <(echo "$calls"); comm -23 <(echo "$waiting") <(echo "$routines"))
rowless=$(comm -23 <(echo "$routines") <(echo "$rows"))
[ -z "$uncalled" ] || printf 'Declared but never called from the C99 test (%d):\n%s\n' "$(wc -l <<<"$uncalled")" "$uncalled"
[ -z "$stale" ] || printf 'Listed in c_uncalled.txt, but called from C or not declared:\n%s\n' "$stale"
[ -z "$rowless" ] || printf 'Declared but without a careless-host row (%d):\n%s\n' "$(wc -l <<<"$rowless")" "$rowless"
echo "$(wc -l <<<"$routines") routines declared, $(grep -c . <<<"$waiting") not yet called from C99"
[ -n "$routines" ] && [ -z "$uncalled$rowless$stale" ]
