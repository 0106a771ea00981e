// The type names of a parameter file and their numbers. A name's first letter, in either case, picks one
// of five buckets (H, C, O, N, other); the rest of the name is compared exactly.
#pragma once

#include <zqmin/records/type_props.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// Type numbers in parameter files lie below this.
constexpr int typeNumberLimit = 300;

/// What convTypeName2Num answers for a name that the dictionary does not hold.
constexpr int unknownTypeName = -999;

struct TypeDict {
    struct Entry {
        TypeName stem; ///< the name without its bucket's letter
        int type = 0;
    };

    int nextFreeType = 0; ///< the lowest number that a template's new name may take
    std::array<std::vector<Entry>, 5> buckets;
    std::array<TypeName, typeNumberLimit> namesByType{}; ///< the name last entered for each number
};

int convTypeName2Num(std::string_view name, const TypeDict& dictionary);

/// The first name entered for `type`, or the number in decimal.
std::string getTypeStr(int type, const TypeDict& dictionary);

/// Answers `type`, or -1 after a message: the bucket is full, or holds the number under another name.
/// Type 0 gets a name in `namesByType` only.
int addTypeSymbol(std::string_view name, int type, TypeDict& dictionary);

/// Enters `name` under the first number from `nextFreeType` on that has none. Answers as addTypeSymbol.
int addNewTypeSymbol(std::string_view name, TypeDict& dictionary);

} // namespace zq
