/*
 * Maps atom type names to numbers and back. A name is split into a bucket and a stem, and both
 * entering and lookup go through that same split, so they agree on what counts as equal. The array
 * of names by number runs alongside the buckets and shows which numbers are taken.
 */
#include "mechanics3/typing/type_dictionary.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <cstddef>

namespace zq {
namespace {

constexpr std::string_view bucketLetters = "HCON";
constexpr std::size_t otherNames = bucketLetters.size();
constexpr std::size_t bucketCapacity = 83;
constexpr int refused = -1;

// The stem is a view into the name it was made from, so a Place must not outlive that name.
struct Place {
    std::size_t bucket;
    std::string_view stem;

    /// A stem that fills its field may have been cut, so it equals nothing.
    bool names(const TypeDict::Entry& entry) const
    {
        return stem.size() < TypeName::maxLength && entry.stem.view() == stem;
    }
};

Place placeOf(std::string_view name)
{
    const std::size_t letter = name.empty() ? std::string_view::npos : bucketLetters.find(toUpper(name[0]));
    // "CA" and "cA" both give the C bucket and stem "A"; "FE" goes whole into the last bucket, as
    // does an empty name.
    return letter == std::string_view::npos ? Place{otherNames, name} : Place{letter, name.substr(1)};
}

std::string wholeName(std::size_t bucket, const TypeDict::Entry& entry)
{
    // For the last bucket, substr() starts at the end of the letters and gives an empty string, so
    // nothing is put before the stem.
    return std::string(bucketLetters.substr(bucket, 1)) + entry.stem.c_str();
}

int refuseAt(std::string_view name, int type)
{
    ZQ_printf("   parameter file at '%s' (%d)\n", std::string(name).c_str(), type);
    return refused;
}

} // namespace

int convTypeName2Num(std::string_view name, const TypeDict& dictionary)
{
    const Place place = placeOf(name);
    for (const TypeDict::Entry& entry : dictionary.buckets[place.bucket])
        if (place.names(entry))
            return entry.type;
    return unknownTypeName;
}

std::string getTypeStr(int type, const TypeDict& dictionary)
{
    for (std::size_t bucket = 0; bucket < dictionary.buckets.size(); ++bucket)
        for (const TypeDict::Entry& entry : dictionary.buckets[bucket])
            if (entry.type == type)
                return wholeName(bucket, entry);
    return std::to_string(type);
}

int addTypeSymbol(std::string_view name, int type, TypeDict& dictionary)
{
    const Place place = placeOf(name);
    std::vector<TypeDict::Entry>& bucket = dictionary.buckets[place.bucket];
    // Only the name's own bucket is searched, so names in different buckets may share a number.
    // Entering the same pair twice is harmless, unless the stem is too long to compare.
    if (const auto holder = std::ranges::find(bucket, type, &TypeDict::Entry::type); holder != bucket.end()) {
        if (place.names(*holder))
            return type;
        ZQ_printf("   Atom type '%s' and '%s' have some type # (%d)\n",
                  wholeName(place.bucket, *holder).c_str(), std::string(name).c_str(), type);
        return refused;
    }
    // The range test also protects the index into namesByType below.
    if (bucket.size() == bucketCapacity || type < 0 || type >= typeNumberLimit) {
        ZQ_printf("   Too many atom types allready found in\n");
        return refuseAt(name, type);
    }
    if (type != 0)
        bucket.push_back({place.stem, type});
    dictionary.namesByType[type] = name;
    return type;
}

int addNewTypeSymbol(std::string_view name, TypeDict& dictionary)
{
    // Zero is never handed out. With nextFreeType 0 and names for 1 and 2, the new name gets 3 and
    // the next search starts at 4. The name itself is not looked up, so entering it twice uses two
    // numbers.
    int type = std::max(dictionary.nextFreeType, 1);
    while (type < typeNumberLimit && !dictionary.namesByType[type].empty())
        ++type;
    if (type >= typeNumberLimit) {
        ZQ_printf("   Maximimum number of types allready found in\n");
        return refuseAt(name, type);
    }
    dictionary.nextFreeType = type + 1;
    return addTypeSymbol(name, type, dictionary);
}

} // namespace zq
