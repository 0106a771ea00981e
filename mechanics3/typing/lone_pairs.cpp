/*
 * Derives an atom's lone pairs from its numeric MMFF type. Types up to 100 go mainly by fixed
 * lists, higher ones by a short list and then by element, valence and coordination. The C function
 * sets `count` to 0 before it looks for a type, so an untyped atom still leaves a defined number.
 */
#include "mechanics3/typing/lone_pairs.hpp"

#include "mechanics3/typing/element_classes.hpp"

#include <zqmin/records/force_field.hpp>

using namespace zq;

namespace zq {
namespace {

constexpr int lastPublishedType = 100;
constexpr Status notMmffTyped{2};

int publishedLonePairs(int type, int z, const TypeProps& props)
{
    if (isOneOf(type, 6, 7, 15, 16, 17, 70))
        return 2;
    if (isOneOf(type, 8, 9, 38, 42, 46, 47, 48, 49, 59, 65, 66, 76, 79))
        return 1;
    return isOneOf(type, 32, 35) || (isHalogen(z) && props.crd == 1) ? 3 : 0;
}

/// Extension types and X types.
int estimatedLonePairs(int type, int z, const TypeProps& props)
{
    if (isOneOf(type, 147, 150, 153, 156, 169))
        return 1;
    if (type == 168)
        return 2;
    if (z == element::N && props.val == 3)
        return props.arom ? 0 : 1;
    if (z == element::N && props.val == 2)
        return props.arom || props.pilp ? 1 : 2;
    // One, two or three neighbours leave 3, 2 or 1 pairs.
    return isOneOf(z, element::O, element::S) && isOneOf(props.crd, 1, 2, 3) ? 4 - props.crd : 0;
}

} // namespace

} // namespace zq

int getAtomLPcount(const MmMolecule* m, int atom, double* count)
{
    if (!m || !count)
        return code(Status::Failed);
    *count = 0;
    // The force field pointer is tested first because later terms read through it.
    if (!m->ff || !isMmff(m->jobOpts.ffCode) || !m->hasAtom(atom) || atom >= std::ssize(m->ff->atomTypes))
        return code(notMmffTyped);

    const int type = m->ff->atomTypes[atom];
    const auto lonePairs = type <= lastPublishedType ? publishedLonePairs : estimatedLonePairs;
    *count = lonePairs(type, m->atomicNumbers[atom], m->ff->propsOf(atom));
    return code(Status::Ok);
}

namespace zq {

} // namespace zq
