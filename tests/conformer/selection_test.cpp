// Which bonds and atoms the rules select, and the move lists that the codes become.

#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/geometry_moves.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/ring_moves.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/plain_molecule.hpp"
#include "tests/support/sd_file.hpp"

#include <gmock/gmock.h>
#include <zqmin/bond_rotation.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace zq::test {
namespace {

using testing::Each, testing::ElementsAre, testing::HasSubstr;

constexpr const char* cyclohexane = "C1CCCCC1";

/// A molecule given through the bond-rotation API, with room for its codes.
struct Host {
    // Copies the atoms and bonds one by one into a molecule of the API; `frozen` lists the indices
    // of atoms that may not move. All codes start at zero, which means not selected.
    explicit Host(const TestMolecule& given, std::vector<int> frozen = {})
        : molecule(given), bondCodes(given.bonds.size()), atomCodes(given.atomCount()),
          m(BR_createMolecule(given.atomCount(), static_cast<int>(given.bonds.size())))
    {
        for (int atom = 0; atom < given.atomCount(); ++atom) {
            const auto [x, y, z] = given.xyz[atom];
            const bool freeze = std::ranges::count(frozen, atom) > 0;
            require(BR_setAtom(m, atom, given.atomicNumbers[atom], freeze, nullptr, x, y, z), "BR_setAtom");
        }
        for (const TestBond& bond : given.bonds)
            require(BR_setBond(m, bond.a, bond.b, bond.order), "BR_setBond");
    }
    explicit Host(const char* smiles) : Host(fromSmiles(smiles)) {}
    // The destructor frees `m`, so a copy would free the same molecule twice.
    Host(const Host&) = delete;
    ~Host() { BR_freeMolecule(m); }

    // Returns 1 on success and 0 on refusal. Rules from 0 up choose the codes and write them to
    // the vectors; -1 takes the codes that are already there, which is how tests try their own
    // choice.
    int select(int rules) { return BR_selectBR2(m, bondCodes.data(), atomCodes.data(), &method, rules); }
    int& codeOf(int heavyAtom) { return atomCodes[molecule.heavyAtom(heavyAtom)]; }

    std::vector<int> flipOptions(int heavyAtom, int rules)
    {
        // Offers room for nine options and then shrinks to the number that the call reports.
        std::vector<int> options(9);
        options.resize(BR_getRingFlipOptions(m, nullptr, atomCodes.data(), rules,
                                             molecule.heavyAtom(heavyAtom), options.data()));
        return options;
    }

    TestMolecule molecule;
    std::vector<int> bondCodes, atomCodes;
    int method = 0;
    MmMolecule* m;
};

// Takes a copy, so the codes of the host stay as they are. Sorting makes the result independent of
// how the bonds and atoms are numbered.
std::vector<int> nonzero(std::vector<int> codes)
{
    std::erase(codes, 0);
    std::ranges::sort(codes);
    return codes;
}

TEST(Selection, FollowsTheRuleSet)
{
    const struct {
        const char* smiles;
        int rules;
        // A fold is the number of positions a bond takes, so 3 means steps of 120 degrees. Flip
        // codes are no such counts: each 3 in the twelve-ring stands for two states.
        std::vector<int> folds, flips; // sorted
    } cases[] = {
        {"CCCC", 0, {3}, {}},
        {"CCO", 1, {}, {}},
        {"CCO", 2, {3}, {}},
        {"CCC#CCC", 0, {}, {}},
        {"CC[N+](=O)[O-]", 0, {}, {}},
        {"CC(=O)O", 0, {}, {}},
        {"CC(=O)NC", 0, {}, {}},
        {"CC(=O)NC", 2, {2}, {}},
        {"CCC(F)(F)F", 0, {}, {}},
        {"CCC(CC)(CC)CO", 1, {3, 3, 3, 3}, {}}, // like groups, but they turn
        {"CCCCCO", 3, {}, {}},
        {"CC(C)(C)C1=CC=CC=C1", 0, {}, {}},
        {"CC(C)(C)C1=CC=CC=C1", 2, {}, {}},
        {"CCC1=CC=CC=C1", 0, {3}, {}},
        {"CCC1=CC=CC=C1", 2, {}, {}}, // a half turn of phenyl changes nothing
        {"CCC1=CC=CC=C1F", 2, {2}, {}},
        {"CCC1=CC=CC=C1F", 3, {}, {}},
        {"CCC1=CC=C(C=C1)CF", 0, {3, 3}, {}},
        {"CCC1=CC=C(C=C1)CF", 2, {2}, {}},
        {"C1=CC=CC=C1C2=CC=CC=C2", 0, {}, {}},
        {cyclohexane, 0, {}, {4}},
        {cyclohexane, 3, {}, {}},
        {cyclohexane, 4, {}, {4, 9, 9}},
        {"CC1CCCCC1", 0, {}, {4}},
        {"CN1CCCCC1", 0, {}, {4, 100}},
        {"CN1CCCCC1", 2, {}, {100}},
        {"CN1CCN(C)CC1", 3, {}, {100, 100}},
        {"C1CCC1", 2, {}, {}},
        {"C1CCCCCC1", 0, {}, {2, 2, 2}},
        {"C1CCCCCCCCCCC1", 0, {}, std::vector(12, 3)},
        {"CNCC", 0, {3}, {100}},
        {"CNCC", 1, {3}, {}},
    };
    for (const auto& [smiles, rules, folds, flips] : cases) {
        SCOPED_TRACE(smiles + std::string(" under ") + std::to_string(rules));
        // Each case gets a fresh host, so no code is carried over from the case before.
        Host host(smiles);
        ASSERT_EQ(host.select(rules), 1);
        EXPECT_EQ(nonzero(host.bondCodes), folds);
        EXPECT_EQ(nonzero(host.atomCodes), flips);
    }
}

TEST(Selection, GivesMovesThatStretchNoBondOfTheValidationSuite)
{
    int rules = 0;
    const std::vector<SdRecord> suite = validationSuite("MMFF94_dative.sdf");
    if (suite.empty())
        GTEST_SKIP() << "the validation suite is not installed";
    for (const SdRecord& record : suite) {
        const TestMolecule& molecule = record.molecule;
        Host host(molecule);
        MmMolecule& m = *host.m;
        // The rule sets 0 to 6 take turns over the records, so the suite covers all seven in a
        // single pass.
        ASSERT_EQ(host.select(rules++ % 7), 1) << molecule.name;
        // The moves pile up on one geometry instead of starting afresh each time. A turn or a flip
        // should move groups rigidly, so after all of them each bond must still have its first
        // length.
        for (int bond : moveListsOf(m).rotatableBonds)
            rotateBond(1.0, m, m.bonds[bond]);
        for (const RingFlip& flip : moveListsOf(m).ringFlips)
            flipRing(m, flip.ring);
        for (const auto& [a, b, order] : molecule.bonds)
            ASSERT_NEAR(distance(m.xyz[a], m.xyz[b]), distance(molecule.xyz[a], molecule.xyz[b]), 1e-6)
                << molecule.name;
    }
}

TEST(Selection, LeavesACisEsterAloneUnlessThorough)
{
    // The torsion is O=C-O-C. At 0 degrees the bond is selected only by rules 4, at 180 already by
    // rules 0.
    for (const auto& [degrees, rules, rotors] : {std::tuple{0, 0, 0}, {180, 0, 1}, {0, 4, 1}}) {
        TestMolecule ester = fromSmiles("O=C(C)OC");
        ester.setTorsion(0, ester.heavyAtom(1), ester.heavyAtom(3), ester.heavyAtom(4), degrees);
        Host host(ester);
        host.select(rules);
        EXPECT_EQ(std::ssize(nonzero(host.bondCodes)), rotors) << degrees << " under " << rules;
    }
}

TEST(Selection, FlipsTheFlapsOfAPuckeredFiveRingOnly)
{
    TestMolecule ring;
    for (int k = 0; k < 5; ++k) {
        // The angle 1.2566 is a fifth of a full turn in radians. With the radius 1.3, neighbours
        // are 2 * 1.3 * sin(36 degrees) = 1.53 apart, a normal carbon-carbon bond.
        ring.addAtom(6, {1.3 * std::cos(1.2566 * k), 1.3 * std::sin(1.2566 * k), 0});
        ring.bonds.push_back({k, (k + 1) % 5});
    }
    TestMolecule puckered = ring;
    // Lifting one atom out of the plane makes an envelope whose flap is atom 2.
    puckered.xyz[2].z = 0.6;
    for (int rules : {0, 2}) { // the default rules flip a pucker too, but turn fewer bonds
        Host flat(ring);
        flat.select(rules);
        EXPECT_THAT(flat.atomCodes, Each(0));
        Host envelope(puckered);
        envelope.select(rules);
        EXPECT_EQ(envelope.atomCodes[2], atom_code::ringFlip) << rules;
    }
    Host envelope(puckered);
    envelope.select(1);
    EXPECT_THAT(envelope.atomCodes, Each(0));
}

TEST(Selection, SkipsBondsBetweenFrozenAtoms)
{
    const TestMolecule hexane = fromSmiles("CCCCCC");
    // Turning the bond 1-2 or 2-3 would move frozen atom 0 against frozen atom 4. Atom 4 lies on
    // the axis of the bond 3-4, so that bond can still turn the end of the chain.
    Host host(hexane, {hexane.heavyAtom(0), hexane.heavyAtom(4)});
    host.select(0);
    EXPECT_TRUE(host.m->runFlags.has(RunFlag::Frozen));
    ASSERT_THAT(nonzero(host.bondCodes), ElementsAre(3));
    EXPECT_EQ(host.bondCodes[getBondNumber(*host.m, hexane.heavyAtom(3), hexane.heavyAtom(4))], 3);
}

TEST(Selection, InASketchTurnsBondsOverAndFlipsNoRing)
{
    Host host("CCCC1CCCCC1");
    host.m->jobOpts.ffCode = ForceField::Sketch;
    host.select(0);
    // The two chain bonds get two positions instead of three, because only a half turn keeps a
    // flat drawing flat.
    EXPECT_THAT(nonzero(host.bondCodes), ElementsAre(2, 2));
    EXPECT_THAT(host.atomCodes, Each(0));
}

TEST(Selection, TracesItsPasses)
{
    Host host("FC(F)(F)CCC1CCCCC1");
    host.m->printLevel = 7;
    const std::string trace = outputOf([&] { host.select(0); });
    // The expected pieces repeat the trace letter for letter, with its spelling and spacing.
    for (const char* line : {" Found first   1 rings on atom  11 ' C", "  Ring Desscription:\n",
                             "Rule=0   (0,0,1)\n", " turning on correlated C6 flip (10,", "(3) pass 1\n",
                             "  Ring atoms to flip       : 2\n  Bonds to flip            : 2\n\n",
                             "  Found 1 linked ring flips\n"})
        EXPECT_THAT(trace, HasSubstr(line));
}

TEST(BondRotationApi, CountsConformersAndPicksTheMethod)
{
    Host chair("CCC1CCCCC1");
    EXPECT_EQ(BR_selectBR(chair.m, chair.bondCodes.data(), chair.atomCodes.data(), &chair.method), 1);
    EXPECT_EQ(chair.method, 2);
    EXPECT_EQ(BR_getCycles(chair.m, 2), 3 * 2);

    Host chain(std::string(20, 'C').c_str());
    chain.select(0);
    // Twenty carbons have 17 rotors. Their 3^17 combinations lead to method 3, while the six of
    // the molecule above stay with method 2.
    EXPECT_EQ(chain.method, 3);
    EXPECT_EQ(BR_getCycles(chain.m, 2), 129140163); // 3^17
    EXPECT_EQ(BR_getCycles(chain.m, 0), 51 * 51);

    Host nonane("CCCCCCCCC");
    nonane.select(0);
    EXPECT_EQ(nonane.method, 3);
    setMmKeys(nonane.m, "CONFTIMELIMIT=100 CONFSEXAMINED=3000");
    // Keeps the codes of the first selection, so the change from method 3 to 2 comes from the
    // keywords alone.
    nonane.select(-1);
    EXPECT_EQ(nonane.method, 2);
    EXPECT_EQ(BR_getCycles(nonane.m, 3), 3000);
}

TEST(BondRotationApi, RefusesWhatItCannotDo)
{
    Host butane("CCCC");
    // Atom 1 of butane is in no ring, so a ring flip there is refused.
    butane.codeOf(1) = atom_code::ringFlip;
    EXPECT_EQ(butane.select(-1), 0);
    EXPECT_EQ(BR_selectBR(butane.m, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(BR_selectBR(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Host(TestMolecule{}).select(0), 0);
}

TEST(BondRotationApi, AromatizesLoneBenzeneRings)
{
    // The numbers count bonds, not atoms. Naphthalene stays as it is because its rings are fused,
    // and cyclohexadiene because it has only two double bonds.
    for (const auto& [smiles, aromatic] :
         {std::pair{"C1=CC=CC=C1", 6}, {"C1=CC=C2C=CC=CC2=C1", 0}, {"C1=CC=CCC1", 0}}) {
        Host host(smiles);
        aromatizeSimpleRings(host.m);
        EXPECT_EQ(std::ranges::count(host.m->bonds, BondType::Aromatic, &MmBond::type), aromatic) << smiles;
    }
}

TEST(BondRotationApi, OffersRingFlips)
{
    Host host("CN1CCCCC1");
    EXPECT_THAT(host.flipOptions(0, 0), ElementsAre());
    // Codes add up: 4 flips the chair, 100 inverts the nitrogen and 104 does both.
    EXPECT_THAT(host.flipOptions(1, 0), ElementsAre(4, 100, 104));
    EXPECT_THAT(host.flipOptions(2, 6), ElementsAre(4, 9));
    host.codeOf(2) = 2;
    // A code that the atom already carries is offered as well.
    EXPECT_THAT(host.flipOptions(2, 0), ElementsAre(4, 2));
}

TEST(MoveLists, LinkChairFlipsAndForgetTheLastSelection)
{
    const struct {
        std::array<int, 6> codes;
        int flips, links, count;
    } cases[] = {
        {{4, 0, 0, 4, 0, 0}, 1, 1, 2}, {{9, 0, 0, 0, 0, 0}, 1, 0, 2}, {{4, 0, 0, 0, 0, 0}, 1, 1, 2},
        {{4, 2, 0, 0, 0, 0}, 2, 0, 4}, {{4, 2, 2, 4, 0, 0}, 3, 1, 8}, {{4, 2, 0, 4, 2, 0}, 4, 0, 16},
    };
    Host host(cyclohexane);
    // Negative bond codes select no rotor, so the counts below come from the ring alone.
    std::ranges::fill(host.bondCodes, -3);
    for (const auto& [codes, flips, links, count] : cases) {
        SCOPED_TRACE(testing::PrintToString(codes));
        for (int position = 0; position < 6; ++position)
            host.codeOf(position) = codes[position];
        // The same host serves all cases, so a flip left over from the previous selection would
        // spoil the lengths and counts below.
        ASSERT_EQ(host.select(-1), 1);
        const std::vector<RingFlip>& listed = moveListsOf(*host.m).ringFlips;
        EXPECT_EQ(std::ssize(listed), flips);
        EXPECT_EQ(std::ranges::count_if(listed, [](auto& flip) { return flip.link.has_value(); }), links);
        EXPECT_EQ(getCycles(*host.m, JobKind::Systematic), count);
    }
}

TEST(MoveLists, WatchACentreThatIsNotInverted)
{
    Host host("CN1CCCCC1");
    // Held by reference across both selections, so each check sees the lists as the latest call
    // left them.
    const MoveLists& lists = moveListsOf(*host.m);
    host.select(-1);
    EXPECT_EQ(std::pair(lists.oopRS.size(), lists.pyramidalFlips.size()), std::pair(1ul, 0ul));
    // The nitrogen now inverts, so it moves from the watched centres to the flips; two inversions
    // times two chairs give the 4 below.
    host.codeOf(1) = 104;
    host.select(-1);
    EXPECT_EQ(std::pair(lists.oopRS.size(), lists.pyramidalFlips.size()), std::pair(0ul, 1ul));
    EXPECT_EQ(getCycles(*host.m, JobKind::Systematic), 4);
}

TEST(MoveLists, HoldDoubleAndAmideBondsUnlessTheyTurn)
{
    TestMolecule molecule = fromSmiles("CC=CC(=O)NCC#C");
    const auto heavy = [&](int n) { return molecule.heavyAtom(n); };
    // Rules 0 hold both the double bond and the amide bond. Rules 2 let the amide turn, which
    // leaves only the double bond.
    for (const auto& [degrees, rules, held] : {std::tuple{180, 0, 2}, {10, 2, 1}}) {
        molecule.setTorsion(heavy(0), heavy(1), heavy(2), heavy(3), degrees);
        Host host(molecule);
        host.select(rules);
        // Must follow the selection, because a bond that was chosen to turn is not held.
        findRigidDblBonds(*host.m);
        const std::vector<MmConstraint>& records = moveListsOf(*host.m).fixedDoubleBonds;
        ASSERT_EQ(std::ssize(records), held);
        EXPECT_THAT(records[0].atoms, ElementsAre(heavy(0), heavy(1), heavy(2), heavy(3)));
        // The goal is the nearer planar angle, not the measured one: a start at 10 degrees is held
        // at 0.
        EXPECT_EQ(records[0].goal, degrees == 180 ? 180 : 0);
    }
}

TEST(MoveLists, CountMethylLikeRotors)
{
    // Each end of ethane counts, and so does a CF3 group, but CH2F does not. Methane has no bond
    // to turn about.
    for (const auto& [smiles, count] : {std::pair{"C", 0}, {"CC", 2}, {"CC(F)(F)F", 2}, {"CCF", 1}})
        EXPECT_EQ(countMethylRotors(PlainMolecule(fromSmiles(smiles))), count) << smiles;
}

} // namespace
} // namespace zq::test
