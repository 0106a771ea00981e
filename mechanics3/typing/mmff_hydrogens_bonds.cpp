// What follows once the heavy atoms are settled: their hydrogens, and bonds that their types call to change.
#include "mechanics3/typing/mmff_phases.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/scratch_array.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/mmff_tables.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <cstddef>

namespace zq::mmff {
namespace {

struct Axis {
    int first = 0, second = 0;
    double angle = 0; ///< radians
};

// Compares every pair of partners, and the first pair wins a tie. With fewer than two partners the
// result has angle 0 and names atom 0 twice, so callers must check the angle before they use the
// atoms.
Axis widestPair(const NeighbourList& partners, Vec3 centre, std::span<const Vec3> xyz)
{
    Axis widest;
    for (int i = 0; i < partners.size(); ++i)
        for (int j = i + 1; j < partners.size(); ++j)
            if (const double angle = bondAngle(xyz[partners[i]], centre, xyz[partners[j]]);
                angle > widest.angle)
                widest = {partners[i], partners[j], angle};
    return widest;
}

} // namespace

void typeHydrogens(Typer& typer, const MmffRules& rules)
{
    // What a hydrogen gets depends on its partner alone, which is looked up once for all its hydrogens
    // unless the rules read the types of the partner's neighbours, among them the hydrogens typed so far.
    const HydrogenRules& table = rules.hTypeMap;
    const bool once = !table.readsNeighbourTypes();
    ScratchArray<const TypePattern*, 256> ofPartner(static_cast<std::size_t>(typer.atomCount()), nullptr);
    AtomMarks known(typer.atomCount());
    const auto ruleOf = [&](int partner) {
        const auto at = static_cast<std::size_t>(partner);
        // `known` is kept apart from the stored pointer because null is a valid answer, meaning
        // that no rule fits. Without it, such a partner would be looked up again for each of its
        // hydrogens.
        if (!known[at] || !once) {
            const RuleKey key = typer.keyOf(partner, table.stamp(), Typer::hydrogenPart, true);
            ofPartner[at] = memoised(typer.memo, table.rows(), key, [&] {
                return table.lastMatch(typer.atoms, partner, typer.profile(partner));
            });
            known[at] = true;
        }
        return ofPartner[at];
    };
    for (int index = 0; index < typer.atomCount(); ++index) {
        AtomSignature& hydrogen = typer.atoms[index];
        // Free hydrogens and those with several single bonds are passed over and keep what they
        // have.
        if (hydrogen.element != H || hydrogen.singles().size() != 1)
            continue;
        const int partner = hydrogen.singles()[0];
        // Without a fitting rule the hydrogen keeps its earlier match.
        if (const TypePattern* row = ruleOf(partner))
            hydrogen.matched = row;

        const NeighbourList& ofOxygen = typer.atoms[partner].singles();
        // The second look needs the alcohol type that was just given, so it must follow the first.
        // The atom behind the oxygen is the other of its two single partners: for hydrogen 7 and
        // partners {7, 3} it is atom 3. If no rule fits there, the alcohol type stays.
        if (hydrogen.type() != AlcoholH || ofOxygen.size() != 2)
            continue;
        if (const TypePattern* row =
                lastMatch(typer.atoms, hoTypeMap, ofOxygen[ofOxygen[0] == index ? 1 : 0]))
            hydrogen.matched = row;
    }
}

void delocaliseEquatorialBonds(Typer& typer)
{
    constexpr double narrowestAxis = toRadians(100);
    for (int index = 0; index < typer.atomCount(); ++index) {
        const AtomSignature& atom = typer.atoms[index];
        // The counts agree only if all bonds of the atom are single, so a centre with a multiple
        // or aromatic bond is left alone.
        if (typer.propsOf(index).xClass != coordination::bipyramidal || atom.bondCount < 3 ||
            atom.singles().size() != atom.bondCount)
            continue;
        // The widest angle marks the axis. In an ideal trigonal bipyramid, the axial pair at 180
        // degrees beats the equatorial pairs at 120, and the other three bonds become aromatic. If
        // no angle exceeds 100 degrees, no axis is trusted and no bond changes.
        const Axis axis = widestPair(atom.singles(), typer.input.xyz[index], typer.input.xyz);
        for (int partner : atom.singles())
            if (axis.angle > narrowestAxis && !isOneOf(partner, axis.first, axis.second))
                ignoreStatus(typer.bonds.add(index, partner, BondType::Aromatic),
                             "a bond already in the table");
    }
}

// Works on final types and names, so it has to run after the phases that set them. A nitrogen must
// have both the ammonium type and the name "NRi+", in either case of letters, and loses at most
// one bond: the first single bond to an oxide or halide of the listed types.
void cutIonicBonds(Typer& typer)
{
    const auto holdsAnion = [&](Neighbour bond) {
        return bond.type == BondType::Single &&
               isOneOf(typer.typeOf(bond.atom), SharedOxideO, Fluoride, Chloride, Bromide);
    };
    for (int atom = 0; atom < typer.atomCount(); ++atom) {
        if (typer.typeOf(atom) != AmmoniumN || !equalsIgnoreCase(typer.atoms[atom].name().view(), "NRi+"))
            continue;
        const auto bonds = typer.bonds.neighbours(atom);
        const auto ionic = std::ranges::find_if(bonds, holdsAnion);
        if (ionic == bonds.end())
            continue;
        if (typer.options.debugs(2))
            ZQ_printf("removing ionic bond '%s' '%s'\n", typer.label(atom), typer.label(ionic->atom));
        // The pair is already bonded, so adding it again with type None takes the bond away.
        ignoreStatus(typer.bonds.add(atom, ionic->atom, BondType::None), "a bond already in the table");
    }
}

} // namespace zq::mmff
