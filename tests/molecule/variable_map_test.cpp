/*
 * Checks the map between atoms and the optimizer's variables. calcCoord builds the map and returns
 * the number of degrees of freedom, and it must run before catm2intcrd gathers variables or
 * intcrd2catm spreads them back over the atoms. Frozen atoms, ligand points and symmetry copies
 * are not variables, so their positions must come from elsewhere.
 */
#include "mechanics3/molecule/variable_map.hpp"

#include "property/auxil/symmetrise.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "tests/support/bare_record.hpp"

#include <gmock/gmock.h>

namespace zq::test {
namespace {

using testing::ElementsAre;
using enum CoordKind;

std::vector<CoordKind> kindsByAtom(const VariableMap& map)
{
    std::vector<CoordKind> kinds;
    for (int entry : map.entryOfAtom)
        kinds.push_back(map.crdMap[entry].kind);
    return kinds;
}

std::vector<Vec3> variablesOf(const BareRecord& r)
{
    // variableCount sizes the result, so calcCoord must have run before.
    std::vector<Vec3> variables(r.ff.variables.variableCount);
    catm2intcrd(r.ff, r.m.xyz, variables);
    return variables;
}

TEST(VariableMap, TerminalAtomsComeFirstAndADiatomicHasOnlyOne)
{
    BareRecord r(fromSmiles("O.N#N"));
    // Five atoms have 15 coordinates, less 6 gives 9. The three terminal atoms take entries 0 to
    // 2, and the oxygen and the other nitrogen follow. In N#N only one end counts as terminal.
    EXPECT_EQ(calcCoord(r.ff, r.m.xyz), 9);
    EXPECT_THAT(kindsByAtom(r.ff.variables), ElementsAre(Free, Terminal, Terminal, Terminal, Free));
    EXPECT_THAT(r.ff.variables.entryOfAtom, ElementsAre(3, 0, 1, 2, 4));

    r.ff.runFlags.set(RunFlag::NoTermZmat);
    calcCoord(r.ff, r.m.xyz);
    EXPECT_THAT(r.ff.variables.entryOfAtom, ElementsAre(0, 1, 2, 3, 4));
}

TEST(VariableMap, FrozenAtomsStayAndLigandPointsFollow)
{
    TestMolecule water = fromSmiles("O");
    const int point = water.addAtom(0, {9, 9, 9});
    BareRecord r(water);
    r.ff.runFlags.set(RunFlag::Frozen);
    r.m.movable[0] = frozenAtom;
    r.ff.terms.ligandPoints = {{point, {1, 2}}};
    calcCoord(r.ff, r.m.xyz);
    ASSERT_THAT(kindsByAtom(r.ff.variables), ElementsAre(Frozen, Terminal, Terminal, CoordKind::LigandPoint));

    const std::vector<Vec3> variables{{1, 0, 0}, {0, 3, 0}};
    intcrd2catm(variables, r.ff.variables.cartWork, r.ff);
    // The frozen oxygen keeps its place, and the ligand point leaves {9, 9, 9} for the midpoint of
    // atoms 1 and 2.
    EXPECT_THAT(r.ff.variables.cartWork,
                ElementsAre(water.xyz[0], variables[0], variables[1], Vec3{0.5, 1.5, 0}));
}

TEST(VariableMap, SymmetryLeavesTheTotallySymmetricModesAndRebuildsEveryAtom)
{
    const struct {
        const char* smiles;
        // With symmetry, calcCoord counts symmetric modes, not three per variable: methane has two
        // variable atoms but one such mode.
        int variables, symmetricModes;
    } cases[] = {{"O", 2, 2}, {"N", 2, 2}, {"C", 2, 1}, {"C=C", 2, 3}, {"C=O", 3, 3}, {"CF", 3, 3}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.smiles);
        BareRecord r(fromSmiles(c.smiles).movedRigidly());
        const auto found = detectSymmetry(r.m.atomicNumbers, r.m.xyz, 0.008);
        r.m.symmetry = found.symmetry;
        // The symmetry belongs to the coordinates returned with it, so both are taken over before
        // the unique atoms are sought.
        r.m.xyz = found.xyz;
        EXPECT_EQ(findUniqueAtoms(r.m.symmetry, r.m.natoms()), Status::Ok);

        EXPECT_EQ(calcCoord(r.ff, r.m.xyz), c.symmetricModes);
        ASSERT_EQ(r.ff.variables.variableCount, c.variables);
        // The filler lies away from the molecule, so an atom that is not rebuilt shows up in the
        // distance check.
        std::vector<Vec3> rebuilt(r.m.natoms(), {9, 9, 9});
        intcrd2catm(variablesOf(r), rebuilt, r.ff);
        for (int atom = 0; atom < r.m.natoms(); ++atom)
            EXPECT_LT(distance(rebuilt[atom], r.m.xyz[atom]), 0.008);
    }
}

} // namespace
} // namespace zq::test
