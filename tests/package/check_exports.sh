#!/usr/bin/env bash
# The library in $1 exports every name that the public header declares, and no C++ symbol.
set -euo pipefail
include=$(dirname "$0")/../../include

exported=$(nm -D --defined-only "$1" | awk '{ print $3 }' | sort -u)

# Once preprocessed, each declaration is the text from the visibility attribute to a semicolon.
declared=$(cc -std=c99 -E -P -I "$include" "$include/zqmin/zqmin.h" | tr '\n;' ' \n' |
    sed -n 's/.*visibility("default")))//p' |
    sed -E 's/__attribute__ *\(\(format\([^)]*\)\)\)//; s/^[^(]*\( *\*//; s/[[()].*//; s/ *$//; s/.*[ *]//' | sort -u)

missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
mangled=$(grep '^_Z' <<<"$exported" || true)
[ -z "$missing" ] || printf 'Declared but not exported:\n%s\n' "$missing"
[ -z "$mangled" ] || printf 'C++ symbols that leak:\n%s\n' "$mangled"
echo "$(wc -l <<<"$declared") names declared, $(wc -l <<<"$exported") exported"
[ -n "$declared" ] && [ -z "$missing$mangled" ]
