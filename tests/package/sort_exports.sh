#!/usr/bin/env bash
# Sorts the names that the library in $1 exports: those a C host can call (declared in the public headers,
# whose every type is C), and those declared only in the engine's own headers, which take its C++ records.
# With --list, prints each name after its sort ("public", "internal" or "undeclared").
set -euo pipefail
library=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
include=$root/include

exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ { print $3 }' | sort -u)

# Once preprocessed, each public declaration is the text from the visibility attribute to a semicolon.
public=$(cc -std=c99 -E -P -I "$include" "$include/zqmin/zqmin.h" | tr '\n;' ' \n' |
    sed -n 's/.*visibility("default")))//p' |
    sed -E 's/__attribute__ *\(\(format\([^)]*\)\)\)//; s/^[^(]*\( *\*//; s/[[()].*//; s/ *$//; s/.*[ *]//' | sort -u)

# The engine's headers mark their exports the same way; a name follows the mark and its type.
internal=$(cd "$root" && grep -rhoE --include='*.hpp' --include='*.h' -z 'ZQ_API[^;{]*' \
    mechanics3 ZQUtils planner property include/zqmin/records | tr '\0' '\n' | tr '\n' ' ' |
    sed 's/ZQ_API/\n/g' | sed -E 's/\(.*//; s/[;=].*//; s/\[.*//; s/ *$//; s/.*[ *&:]//' | grep -E '^[A-Za-z_]' | sort -u)

publicExports=$(comm -12 <(echo "$exported") <(echo "$public"))
rest=$(comm -23 <(echo "$exported") <(echo "$public"))
internalExports=$(comm -12 <(echo "$rest") <(echo "$internal"))
undeclared=$(comm -23 <(echo "$rest") <(echo "$internal"))

count() { [ -z "$1" ] && echo 0 || wc -l <<<"$1"; }
if [ "${2:-}" = --list ]; then
    for sort in public internal undeclared; do
        case $sort in
        public) names=$publicExports ;;
        internal) names=$internalExports ;;
        undeclared) names=$undeclared ;;
        esac
        [ -z "$names" ] || sed "s/^/$sort /" <<<"$names"
    done
else
    echo "$(count "$exported") exported: $(count "$publicExports") public, $(count "$internalExports") internal," \
        "$(count "$undeclared") undeclared"
fi
