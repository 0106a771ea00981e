/*
 * Invents a type for an atom by describing the atom as it is. makeXtype finds a shape and name
 * from the bond vectors or a hint, turns the signature into a rule, and stores generic parameters
 * under the next type number. The rule table and the parameter table grow together, and the atom's
 * match points straight into the rule table, so its rows must not move.
 */
#include "mechanics3/typing/x_types.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/coordination_class.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/type_dictionary.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zq {
namespace {

// Creation stops once the last type has reached this number, so it is the highest that can be
// given.
constexpr int highestXType = 490;
constexpr int firstXTypeWithoutFile = 101;

/// Angstrom, by atomic number.
constexpr std::array vdw_array{
    0.01, 1.20, 1.40, 1.82, 1.78, 1.74, 1.70, 1.55, 1.52, 1.47, // 0
    1.54, 2.27, 2.22, 2.16, 2.10, 1.80, 1.80, 1.75, 1.88, 2.75, // 10
    2.57, 2.56, 2.54, 2.52, 2.50, 2.48, 2.46, 2.44, 2.42, 2.41, // 20
    2.40, 2.40, 2.10, 1.85, 1.90, 1.85, 2.02, 3.10, 2.80, 2.77, // 30
    2.74, 2.71, 2.68, 2.65, 2.62, 2.59, 2.56, 2.53, 2.51, 2.50, // 40
    2.20, 2.10, 2.06, 1.98, 2.16, 3.45, 3.03, 2.98, 2.98, 2.98, // 50
    2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, // 60
    2.98, 2.98, 2.94, 2.90, 2.86, 2.82, 2.78, 2.74, 2.70, 2.65, // 70
    2.62, 2.60, 2.30, 2.35, 2.22, 2.11, 2.30, 3.45, 3.03, 2.98, // 80
    2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, 2.98, // 90
    2.98, 2.98, 2.98, 2.98, 2.94, 2.90, 2.86, 2.82, 2.78, 2.74, // 100
    2.70, 2.65, 2.62,                                           // 110
};

// Neighbours are recorded by element and not by type, and the counts are exact. An atom with
// single bonds to C, C and O gives a count of 3 with codes 6, 6, 8, and later atoms with the same
// surroundings fit the rule.
TypePattern ruleLike(const AtomSignature& atom, Signatures signatures)
{
    TypePattern row{.element = atom.element,
                    .bondCount = atom.bondCount,
                    .ligandCount = atom.ligands.size(),
                    .lonePairCount = atom.lonePairs.size(),
                    .coordClass = atom.coordClass};
    const auto elementOf = [signatures](int other) { return signatures[other].element; };
    // The ligand codes go into the quadruple group's slots, where rules keep them. The loop below
    // leaves them alone as long as the atom has no quadruple bonds.
    std::ranges::transform(atom.ligands, row.groups[BondKind::Quad].codes.begin(), elementOf);
    for (BondKind kind : bondKinds) {
        row.groups[kind].count = atom.groups[kind].size();
        std::ranges::transform(atom.groups[kind], row.groups[kind].codes.begin(), elementOf);
    }
    return row;
}

// Vectors run from the atom to each neighbour, bond groups first and ligand links last, so links
// take part in the shape as well.
std::vector<Vec3> bondVectors(const AtomSignature& signature, int atom, std::span<const Vec3> xyz)
{
    std::vector<Vec3> vectors;
    for (const NeighbourList& group : signature.groups)
        for (int other : group)
            vectors.push_back(xyz[other] - xyz[atom]);
    for (int other : signature.ligands)
        vectors.push_back(xyz[other] - xyz[atom]);
    return vectors;
}

/// The heavier elements of groups 13 to 15.
bool isAlwaysTetrahedral(int z)
{
    return isOneOf(z, 13, 31, 32, 33, 49, 50, 51, 81, 82, 83);
}

struct XShape {
    int xClass;
    TypeName name;
};

// The first test that applies wins. A negative hint sets the class outright, so -5 means class 5
// whatever the geometry.
XShape shapeOf(const AtomSignature& atom, std::span<const Vec3> vectors, int hint)
{
    const auto named = [&](int xClass) { return XShape{xClass, getxtype(xClass, atom.element)}; };
    const int aromaticCount = atom.aromatics().size();
    if (hint < 0 && hint > -typeNumberLimit)
        return named(-hint);
    if (vectors.size() == 4 && isAlwaysTetrahedral(atom.element))
        return named(coordination::tetrahedral);
    // The size test makes sure that four single bonds and the aromatic ones are all there is, with
    // no other bond or ligand link. Iron with five aromatic bonds besides its four single ones
    // becomes "Fe4a5".
    if (aromaticCount > 0 && atom.singles().size() == 4 && std::ssize(vectors) == 4 + aromaticCount)
        return {coordination::fourSingleAndAromatic,
                TypeName(strprintf("%s4a%d", elementSymbol(atom.element), aromaticCount))};
    // Only the remainder by 16 of a positive hint is passed on, so 20 counts as 4. Other hints
    // become 0.
    return named(get_iax_hint(vectors, hint > 0 ? hint % 16 : 0));
}

// Aromatic bonds are looked at first and count as 2, even beside a triple bond. An atom with
// single bonds only gives 0, which genericProps reads as having no multiple bond.
int highestBondOrder(const AtomSignature& atom)
{
    if (!atom.aromatics().empty())
        return 2;
    if (!atom.groups[BondKind::Quad].empty())
        return 4;
    return !atom.triples().empty() ? 3 : !atom.doubles().empty() ? 2 : 0;
}

TypeProps genericProps(const AtomSignature& atom, int type, int xClass)
{
    // With a polarisability of 1, A is R* itself; G is what MMFF's combination rule needs for the well depth.
    constexpr double valenceElectrons = 2.5, wellDepthFactor = 181.16;
    // The pair is the element with itself, so for carbon R* is twice 1.70, or 3.40, with a depth
    // of 0.12. The terminal class serves here only as one that is not a ligand point.
    const auto [rStar, wellDepth] =
        getxvdw_(atom.element, atom.element, coordination::terminal, coordination::terminal);
    const int mltb = highestBondOrder(atom);
    return {
        .defLevel = {type, type, type, 0, 0},
        .anum = atom.element,
        .crd = atom.bondCount,
        .val = atom.singles().size() + 2 * atom.doubles().size() + 3 * atom.triples().size() +
               4 * atom.groups[BondKind::Quad].size() + atom.aromatics().size() / 2,
        .mltb = mltb,
        .arom = !atom.aromatics().empty(),
        .lin = xClass == coordination::linear,
        .sbmb = mltb != 0 && !atom.singles().empty(),
        .chgMark = atom.ligands.empty() ? ChargeMark::None : ChargeMark::Plus,
        .xClass = xClass,
        .alpha = 1.0,
        .vdwN = valenceElectrons,
        .vdwA = rStar,
        .vdwG =
            std::sqrt(std::sqrt(1 / valenceElectrons) * 2 * wellDepth * std::pow(rStar, 6) / wellDepthFactor),
    };
}

} // namespace

Status makeXtype(std::span<AtomSignature> signatures, int atom, std::span<const Vec3> xyz,
                 std::vector<TypePattern>& xTypeMap, TypeTable& aProps, int hint)
{
    // Tested before anything is changed, so a refusal leaves both tables and the atom's match as
    // they were.
    if (aProps.lastType() >= highestXType || std::ssize(xTypeMap) >= maxXTypes) {
        ZQ_printf("WARNING: Maximum number of Forcefield types have been used\n");
        ZQ_printf("         %d maximum MMFF types, %d maximum x-types\n", typeNumberLimit, maxXTypes);
        return Status::TypingFailed;
    }
    AtomSignature& signature = signatures[atom];
    const XShape shape = shapeOf(signature, bondVectors(signature, atom, xyz), hint);

    // Atoms keep pointers to these rows. Reserving the full number at once, together with the
    // limit tested above, means that adding a row never moves the earlier ones.
    xTypeMap.reserve(maxXTypes);
    TypePattern& row = xTypeMap.emplace_back(ruleLike(signature, signatures));
    row.name = shape.name;
    // With no types loaded, numbering starts at 101; otherwise it goes on from the last type, so
    // 134 follows 133.
    row.type = aProps.lastType() == 0 ? firstXTypeWithoutFile : aProps.lastType() + 1;
    aProps.define(row.type) = genericProps(signature, row.type, shape.xClass);
    signature.matched = &row;
    return Status::Ok;
}

// Iron of class 6 is named "Fe.6_", and with an undefined class "Fe.D0".
TypeName getxtype(int xClass, int element)
{
    if (xClass == coordination::ligandPoint && element == element::dummy)
        return "Lig_";
    const char* symbol = elementSymbol(element);
    return {xClass == coordination::undefined ? strprintf("%s.D0", symbol)
                                              : strprintf("%s.%d_", symbol, xClass)};
}

XVdwPair getxvdw_(int elementA, int elementB, int xClassA, int xClassB)
{
    // A ligand point on either side gives a depth of 0, whatever the elements are.
    if (isOneOf(coordination::ligandPoint, xClassA, xClassB))
        return {.rStar = 10, .wellDepth = 0};
    // The radii simply add up: carbon and oxygen give 1.70 + 1.52 = 3.22. Atomic numbers above 112
    // use the last entry instead of reading past the table.
    const auto radius = [](int z) { return vdw_array[std::clamp<int>(z, 0, vdw_array.size() - 1)]; };
    return {.rStar = radius(elementA) + radius(elementB), .wellDepth = 0.12};
}

} // namespace zq
