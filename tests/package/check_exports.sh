#!/usr/bin/env bash
# The library in $1 exports every name that the public header declares, and no C++ symbol. Every other name
# it exports takes the engine's own records and is listed in internal_exports.txt, which must stay exact, so
# that no export goes without a C declaration unnoticed.
set -euo pipefail
include=$(dirname "$0")/../../include

exported=$(nm -D --defined-only "$1" | awk '{ print $3 }' | sort -u)

# Once preprocessed, each declaration is the text from the visibility attribute to a semicolon.
declared=$(cc -std=c99 -E -P -I "$include" "$include/zqmin/zqmin.h" | tr '\n;' ' \n' |
    sed -n 's/.*visibility("default")))//p' |
    sed -E 's/__attribute__ *\(\(format\([^)]*\)\)\)//; s/^[^(]*\( *\*//; s/[[()].*//; s/ *$//; s/.*[ *]//' | sort -u)

listed=$({ grep -v '^#' "$(dirname "$0")/internal_exports.txt" || true; } | sort -u)
# The C99 table of tests/host takes the address of every declared name.
tabled=$(sed -nE 's/^ *\{"([A-Za-z_0-9]+)", .*/\1/p' "$(dirname "$0")/../host/c_export_table.c" | sort -u)

missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
mangled=$(grep '^_Z' <<<"$exported" || true)
undeclared=$(comm -23 <(echo "$exported") <(echo "$declared") | comm -23 - <(echo "$listed") | grep -v '^_Z' || true)
stale=$(comm -12 <(echo "$listed") <(echo "$declared"); comm -23 <(echo "$listed") <(echo "$exported"))
[ -z "$missing" ] || printf 'Declared but not exported:\n%s\n' "$missing"
[ -z "$mangled" ] || printf 'C++ symbols that leak:\n%s\n' "$mangled"
[ -z "$undeclared" ] || printf 'Exported without a C declaration, and not listed:\n%s\n' "$undeclared"
untabled=$(comm -3 <(echo "$declared") <(echo "$tabled"))
[ -z "$untabled" ] || printf 'Declared but not in the C table, or the other way round:\n%s\n' "$untabled"
[ -z "$stale" ] || printf 'Listed in internal_exports.txt, but declared in C or not exported:\n%s\n' "$stale"
echo "$(wc -l <<<"$declared") names declared, $(grep -c . <<<"$listed") listed, $(wc -l <<<"$exported") exported"
[ -n "$declared" ] && [ -z "$missing$mangled$undeclared$stale$untabled" ]
