/*
 * Builds the force field that tidies a flat drawing, with constants written in the code instead of
 * a parameter table. Atoms are typed only by whether they have a bond. The order of steps matters:
 * rings are classified first because that turns bonds at their peaks into wedges, which the
 * stretches then read. The angle terms foreshorten some of those stretches, and the cis/trans
 * terms refer to them by index, so both come after the bond walk.
 */
#include "mechanics3/forcefield/sketch/sketch.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "mechanics3/forcefield/sketch/angles.hpp"
#include "mechanics3/forcefield/sketch/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/rings.hpp"

#include <zqmin/force_fields.h>

#include <string_view>
#include <vector>

namespace zq {
namespace {

using namespace sketch;

constexpr int bondedAtom = 1, loneAtom = 2;

void typeAtoms(const FieldBuild& build)
{
    _MMFFprops& ff = build.ff;
    // Replaces the whole typing part at once, so nothing of an earlier build stays in it. The ring
    // search below reads the new bond table and must follow.
    static_cast<AtomTyping&>(ff) = {.bondTable = build.mol.bondTable};
    ff.rings = buildRingDS(typingInput(build.mol), ff.bondTable);
    ff.partialCharges.assign(build.atomCount(), 0.0);
    for (int atom = 0; atom < build.atomCount(); ++atom) {
        const bool isBonded = ff.bondTable.degree(atom) > 0;
        ff.atomTypes.push_back(isBonded ? bondedAtom : loneAtom);
        ff.typeLabels.push_back(isBonded ? bondedAtomLabel : "G");
    }
}

/// Up, down, left and right are those of the host, even if the symmetry search has turned the molecule.
std::vector<Vec3> asDrawn(const FieldBuild& build)
{
    // Works on a copy, so the build keeps its own coordinates. Only the rotation is applied:
    // lengths and angles stay the same, but the up and down that choose wedge directions depend on
    // it.
    std::vector<Vec3> xyz(build.xyz.begin(), build.xyz.end());
    for (Vec3& position : xyz)
        position = build.mol.hostTransform.rotation * position;
    return xyz;
}

/// Hosts draw an abbreviated group as astatine. Its label begins with the atom by which it is attached.
int drawnElement(const Drawing& drawing, int atom)
{
    constexpr int abbreviation = 85, helium = 2;
    if (drawing.element(atom) != abbreviation)
        return drawing.element(atom);
    const std::string_view label = drawing.label(atom);
    // A small second letter belongs to the symbol: "OMe" gives "O", while "Cl" is looked up whole.
    // Results up to helium fall back to carbon.
    const bool twoLetters = label.size() > 1 && label[1] >= 'a' && label[1] <= 'z';
    const int z = atomicNumberOf(label.substr(0, twoLetters ? 2 : 1));
    return z > helium ? z : element::C;
}

Stretch stretchTerm(const Drawing& drawing, int a, int b, BondType bond)
{
    const PathRings rings = drawing.ringsOfBond(a, b);
    const RingConf other = drawing.shapeOf(rings.other);
    const RingConf ring = other.kind == RingShape::Norbornene ? other : drawing.shapeOf(rings.ring6);

    Stretch term{{{a, b}}, 1.0, default2DbondLength(drawnElement(drawing, a), drawnElement(drawing, b))};
    // The first case that fits wins. A C-C length of 1.53 becomes 1.4535 for a double bond outside
    // six-rings, 1.377 for a triple bond and 1.224 for a wedge. Norbornene bonds keep their length
    // and change only in stiffness, even if they are wedges.
    if (bond == BondType::Double && rings.ring6 == noRing) {
        term.r0 *= 0.95;
    } else if (bond == BondType::Triple) {
        term.r0 *= 0.9;
    } else if (ring.kind == RingShape::Norbornene) {
        term.k = ring.isPeak(a) || ring.isPeak(b) ? 9.0 : 2.0;
    } else if (isWedge(bond)) {
        term.r0 *= 0.8;
        term.k = 0.5;
    }
    return term;
}

VdwPair vdwPair(int typeA, int typeB)
{
    // The mean of two diameters: 0.5 for two bonded atoms, 1.1 for a mixed pair, 1.7 for two lone
    // ones.
    const auto diameter = [](int type) { return type == loneAtom ? 1.7 : 0.5; };
    return {.rStar = (diameter(typeA) + diameter(typeB)) / 2, .eps = 0.5};
}

/// Each is 1 for a cis and 0 for a trans link of an unbranched chain. A ring drawn as such has cis links
/// throughout, so its bonds are no links.
void addCisTransTerms(const Drawing& drawing)
{
    _MMFFprops& ff = drawing.ff;
    for (int central = 0; central < std::ssize(ff.terms.stretches); ++central) {
        const auto [i, j] = ff.terms.stretches[central].atoms;
        if (ff.bondTable.degree(i) != 2 || ff.bondTable.degree(j) != 2 || drawing.ringsOfBond(i, j).count > 0)
            continue;
        const auto beyond = [&](int atom, int from) {
            const auto neighbours = drawing.neighbours(atom);
            // The comparison serves as an index: if the first neighbour is where we came from,
            // take the second. This needs the two neighbours that the degree test ensures.
            return neighbours[neighbours[0].atom == from].atom;
        };
        const int w = beyond(i, j), z = beyond(j, i);
        const ChainAtoms chain{{{w, i, j, z}}, {bondRow(w, i, ff.terms), central, bondRow(j, z, ff.terms)}};
        ff.cisTransTerms.push_back({chain, {1.0, 0, 0, 0}});
    }
}

} // namespace

Status fill2DFF(FieldBuild& build)
{
    typeAtoms(build);
    const std::vector<Vec3> xyz = asDrawn(build);
    Drawing drawing{{build.mol, build.ff, xyz}, sketchPrintLevel(build)};
    classifyRings(drawing);
    forEachBond(drawing, [&](int a, int b, BondType bond) {
        appendStretch(drawing, stretchTerm(drawing, a, b, bond));
    });
    const std::vector<int> vdwTypes = buildVdwTable(build.ff.vdw, build.ff.atomTypes, vdwPair);
    addAngles(drawing);
    addCisTransTerms(drawing);
    if (drawing.printLevel >= 1)
        listTerms(drawing, vdwTypes);
    return Status::Ok;
}

} // namespace zq
