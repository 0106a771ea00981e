// The combination rules of the buffered 14-7 form (Halgren, J. Am. Chem. Soc. 114, 7827).

#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/thread_memo.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace zq {
namespace {

/// What the combination rules take from one type, found once for each class.
struct VdwTerms {
    const TypeProps* props;
    double diameter;     ///< R*, A
    double polarisation; ///< sqrt(alpha / N)
};

VdwTerms termsOf(const TypeProps& props)
{
    return {&props, vdwDiameter(props), std::sqrt(props.alpha / props.vdwN)};
}

VdwPair combine(const VdwTerms& first, const VdwTerms& second)
{
    const TypeProps &a = *first.props, &b = *second.props;
    if (a.anum == 0 && b.anum == 0)
        return {0.001, 1e-5};

    const double ra = first.diameter, rb = second.diameter;
    const bool hasDonor = a.daMark == 'D' || b.daMark == 'D';
    double rStar = (ra + rb) / 2;
    // Between equal diameters the factor is exactly 1.
    if (!hasDonor && ra != rb)
        rStar *= 1 + 0.2 * (1 - std::exp(-12 * square((ra - rb) / (ra + rb))));

    // Slater and Kirkwood's dispersion coefficient.
    const double c6 =
        181.16 * a.vdwG * b.vdwG * a.alpha * b.alpha / (first.polarisation + second.polarisation);
    VdwPair pair{rStar, c6 / square(rStar * rStar * rStar)};
    if (hasDonor && (a.daMark == 'A' || b.daMark == 'A'))
        pair = {0.8 * pair.rStar, 0.5 * pair.eps};
    if (a.anum == 0 || b.anum == 0)
        pair = {0.05 * pair.rStar, 0.5 * pair.eps};
    return pair;
}

/// assignVdwClasses over atom types, with a table of the classes of the usual types in place of a search. The
/// type of each class goes to `types`, which has room for one an atom; answers the count of classes.
int assignTypeClasses(VdwTable& vdw, std::span<const int> typeOfAtom, std::span<int> types)
{
    constexpr int tabled = 256;
    std::array<int, tabled> classOfType;
    classOfType.fill(-1);
    int classes = 0;
    emptyKeepingRoom(vdw);
    vdw.vdwClassOfAtom.reserve(typeOfAtom.size());
    for (int type : typeOfAtom) {
        int found = -1;
        if (type >= 0 && type < tabled)
            found = classOfType[type];
        else if (const auto known = std::ranges::find(types.first(classes), type);
                 known != types.begin() + classes)
            found = static_cast<int>(known - types.begin());
        if (found < 0) {
            found = classes;
            types[classes++] = type;
            if (type >= 0 && type < tabled)
                classOfType[type] = found;
        }
        vdw.vdwClassOfAtom.push_back(found);
    }
    vdw.resize(classes);
    return classes;
}

} // namespace

double vdwDiameter(const TypeProps& props)
{
    return props.vdwA * std::sqrt(std::sqrt(props.alpha));
}

std::vector<int> buildMmffVdwTable(_MMFFprops& ff)
{
    return buildMmffVdwTable(ff, 0);
}

std::vector<int> buildMmffVdwTable(_MMFFprops& ff, std::uint64_t sharedSet)
{
    std::vector<int> types(ff.atomTypes.size());
    types.resize(static_cast<std::size_t>(fillMmffVdwTable(ff, sharedSet, types)));
    return types;
}

int fillMmffVdwTable(_MMFFprops& ff, std::uint64_t sharedSet, std::span<int> typeOfClass)
{
    VdwTable& vdw = ff.vdw;
    const std::span<const int> types = typeOfClass.first(assignTypeClasses(vdw, ff.atomTypes, typeOfClass));
    // A molecule seldom has more classes than the few kept on the stack.
    std::array<VdwTerms, 32> fewTerms;
    std::vector<VdwTerms> manyTerms;
    std::span<VdwTerms> terms(fewTerms);
    if (types.size() > fewTerms.size()) {
        manyTerms.resize(types.size());
        terms = manyTerms;
    }
    for (std::size_t a = 0; a < types.size(); ++a)
        terms[a] = termsOf(ff.aProps[types[a]]);
    // A pair depends on nothing but the two types, in their order, where they are the set's own.
    using SharedPairs = ThreadMemo<struct VdwPairsUse, VdwPair>;
    SharedPairs* shared = sharedSet != 0 ? &SharedPairs::ofThread() : nullptr;
    for (int a = 0; a < vdw.nVdwClasses; ++a)
        for (int b = a; b < vdw.nVdwClasses; ++b) {
            const int ta = types[a], tb = types[b];
            if (!shared || !fitsRowKey(ta, tb)) {
                vdw.set(a, b, combine(terms[a], terms[b]));
                continue;
            }
            const std::uint64_t key = rowKey(ta, tb);
            SharedPairs::Entry& entry = shared->entryFor(key, sharedSet);
            if (!entry.holds(key, sharedSet))
                entry = {key, sharedSet, combine(terms[a], terms[b])};
            vdw.set(a, b, entry.value);
        }
    return vdw.nVdwClasses;
}

} // namespace zq
