/*
 * Writes molecules as job input files and reads them back, to show that the text carries
 * everything the reader needs. Most tests go through Loaded, which parses a text, and written,
 * which turns the molecule into text again; they then compare the second molecule or the second
 * text with the first. The last group covers the extra ligand points that the reader adds where a
 * metal is bonded to atoms joined by multiple bonds, and that a second reading must not add again.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/text.hpp"
#include "tests/jobfiles/input_text.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(InputWriter, WritesWater)
{
    // The second bond is given as 3 1 and must come out as 1 3, with the lower atom first. Atoms
    // without labels are written with the element and the atom's number, such as H2.
    const Loaded m("SOPT\nwater\n0 1\nO 0 0 0\nH 0.969 0 0\nH -0.234 0.94 0\nEND\nBONDS\n1 2 1\n3 1 1\n");
    EXPECT_EQ(written(*m), " SOPT MMFF \n"
                           R"(water
   0   1
 8   0.000000000   0.000000000   0.000000000
 1   0.969000000   0.000000000   0.000000000
 1  -0.234000000   0.940000000   0.000000000
ENDCART
ATOMLABELS
  "O1"
  "H2"
  "H3"
ENDATOMLABELS
HESSIAN
   -2   13   13
    1    2    1
    1    3    1
ENDHESSIAN
)");
}

TEST(InputWriter, WhatIsWrittenReadsBackTheSame)
{
    const char* keywords = "SOPT PARTIAL CONSTRAIN";
    // The shift makes coordinates such as 98765.000000000, which take 15 characters where the
    // water columns take 14, so the reader cannot rely on columns that line up.
    Job m(fromSmiles("CCCC").displaced(0.1).translated({-1234, 0, 98765}), keywords);
    m->title = "butane";
    // Quotes, a blank and a backslash inside a label must survive the quotes that the writer puts
    // around labels.
    m->labels[1] = R"(a "b" \c)";
    m->movable[13] = frozenAtom;
    // setMmAtom counts atoms from 1, while xyz, labels and hintCodes count from 0, so atom 5 is
    // given its own coordinates from xyz[4]. The hint "88" ends as a numeric type, "odd one" as
    // text.
    setMmAtom(m.get(), 1, 6, nullptr, "88", &m->xyz[0].x, 0);
    setMmAtom(m.get(), 5, 6, nullptr, "odd one", &m->xyz[4].x, 0);
    using enum ConstraintKind;
    for (const ConstraintKind kind : {Distance, Shake, Noe, Noe2})
        m.constrain({0, 4}, 1.5, kind);
    m.constrain({0, 4, 7}, 100, Angle)
        .constrain({0, 4, 7}, 20, AngleLimit)
        .constrain({0, 4, 7}, 0, AngleLimit);
    for (const ConstraintKind kind : {Planar, SignedOutOfPlane, UnsignedOutOfPlane, DihedralBound})
        m.constrain({0, 4, 7, 10}, 30, kind).constrain({0, 4, 7, 10}, -150, kind);
    // Goals of more than a full turn are included; -830, for example, is two turns back and
    // another 110 degrees.
    for (const double goal : {60, 720, -830, 4000, -4000})
        m.constrain({0, 4, 7, 10}, goal);

    const std::string text = written(*m, keywords);
    const Loaded copy(text);
    // Equal texts alone would not show a loss that happens in both writings, so the fields are
    // also compared one by one below.
    EXPECT_EQ(written(*copy, keywords), text);
    EXPECT_THAT(text, HasSubstr(" DIST   1   5             1.50000000\n"));
    EXPECT_EQ(copy->labels, m->labels);
    EXPECT_EQ(copy->movable, m->movable);
    EXPECT_EQ(copy->hintCodes[0], hint::forType(88));
    EXPECT_EQ(copy->hintText(4), "odd one");
    // Nine decimals leave an error of at most 5e-10 on each axis, or about 8.7e-10 in distance,
    // which is just inside the limit.
    for (int atom = 0; atom < m->natoms(); ++atom)
        EXPECT_LT(distance(copy->xyz[atom], m->xyz[atom]), 1e-9);
    const auto fields = [](const MmConstraint& c) {
        return std::tuple(c.kind, c.atoms, c.goal, c.limit1, c.limit2);
    };
    ASSERT_EQ(copy->consCount(), m->consCount());
    for (int i = 0; i < m->consCount(); ++i)
        EXPECT_EQ(fields(copy->cons[i]), fields(m->cons[i])) << i;
}

TEST(InputWriter, AFileWithoutKeywordsNamesTheSameForceField)
{
    char name[MM_METHOD_NAME_SIZE];
    for (const char* keywords : {"SOPT AMBER98", "SOPT AMBER99=X", "SOPT MMFFLIN", "SOPT MMFF94S MMFFLIN",
                                 "SOPT MMFFAQ", "SOPT MMFFUB=2", "SOPT XONLY", "SOPT SYBYL"}) {
        const Loaded m(ethanolFile(keywords));
        ASSERT_EQ(prettyMechMethodName(m.m.get(), name), 0);
        // No keyword line is passed, so the writer has to name the force field from the settings
        // of the molecule itself.
        const std::string text = written(*m);
        const Loaded copy(text);
        EXPECT_EQ(copy.status, 0) << text << copy.output;
        EXPECT_EQ(copy->jobOpts.ffCode, m->jobOpts.ffCode) << text;
        EXPECT_EQ(copy->jobOpts.ffVariant, m->jobOpts.ffVariant) << text;
        EXPECT_EQ(copy->runFlags2.has(RunFlag2::Variant), m->runFlags2.has(RunFlag2::Variant)) << text;
    }
}

TEST(InputWriter, AKeepMapRenumbersEverySection)
{
    const Loaded m(
        ethanolFile("PARTIAL", "FROZEN\n1 9\nEND\nCONSTRAINT\nDIST 1 2 1.5\nANGL 2 3 9 100\nEND\n"));
    // The map is indexed by old atom and holds the new index, or -1 for an atom to drop. Old atom
    // 9 becomes index 4, so it is the frozen one at the end and the last atom of the angle 2 3 9,
    // now 0 1 4. The distance goes because atom 1 goes, while the labels keep their old numbers.
    const int hydroxymethyl[] = {-1, 0, 1, -1, -1, -1, 2, 3, 4};
    const Loaded part(written(*m, "PARTIAL", hydroxymethyl));
    EXPECT_THAT(part->labels, ElementsAre("C2", "O3", "H7", "H8", "H9"));
    EXPECT_THAT(part->movable, ElementsAre(1, 1, 1, 1, 0));
    EXPECT_EQ(part->nbonds(), 4);
    ASSERT_EQ(part->consCount(), 1);
    EXPECT_THAT(part->cons[0].atoms, ElementsAre(0, 1, 4, noAtom));
}

TEST(InputWriter, ReportsAFullDisk)
{
    // Writes to /dev/full fail for lack of space, but stdio buffers a short text, so the failure
    // may show only when the buffer is flushed.
    EXPECT_EQ(
        mmWriteFile(File("/dev/full", "w").get(), Job(fromSmiles("O")).get(), "", "", nullptr, nullptr, 0),
        1);
}

/// Two rings about the z axis, each carbon singly bonded to the metal, which is atom 1.
std::string sandwich(const char* metal, const std::array<int, 5>& ringBonds)
{
    std::string atoms = strprintf("SOPT\nsandwich\n0 1\n%s 0 0 0\n", metal), bonds = "BONDS\n";
    for (int i = 0; i < 10; ++i) {
        const double angle = twoPi * i / 5;
        appendf(atoms, "C %.15f %.15f %g\n", 1.2 * std::cos(angle), 1.2 * std::sin(angle),
                i < 5 ? 1.65 : -1.65);
        // The partner index wraps within its own ring. For i = 4 it is 0 + 0 + 2, so atom 6 closes
        // the first ring at atom 2; for i = 9 it is 5 + 0 + 2, so atom 11 closes the second at
        // atom 7.
        appendf(bonds, "1 %d 1\n%d %d %d\n", i + 2, i + 2, i / 5 * 5 + (i + 1) % 5 + 2, ringBonds[i % 5]);
    }
    return atoms + "END\n" + bonds;
}

TEST(ImpliedLigandPoints, FerroceneHasOneInEachRingAlsoAfterARoundTrip)
{
    // The second text already holds the two points, so the count must stay at 11 + 2 = 13 when it
    // is read.
    const Loaded first(sandwich("Fe", {5, 5, 5, 5, 5})), second(written(*first));
    for (const MmMolecule* m : {&*first, &*second}) {
        ASSERT_EQ(m->natoms(), 13);
        for (const int point : {11, 12}) {
            Vec3 sum;
            // Point 11 belongs to atoms 1 to 5 and point 12 to atoms 6 to 10. Each has degree 6,
            // from five ring atoms and the metal, and takes over the metal's bonds to the ring.
            for (int member = 0; member < 5; ++member)
                sum += m->xyz[1 + 5 * (point - 11) + member];
            EXPECT_LT(distance(m->xyz[point], sum / 5), 1e-12);
            EXPECT_EQ(m->bondTable.type(0, point), BondType::Single);
            EXPECT_EQ(m->bondTable.degree(point), 6);
            EXPECT_EQ(m->atomRemapInverse[point], point);
        }
        EXPECT_EQ(m->labels[12], "Du13");
        EXPECT_FALSE(m->bondTable.bonded(0, 1));
    }
}

TEST(ImpliedLigandPoints, OnlyMultipleBondsJoinAGroup)
{
    // The double bonds join atoms 1 with 2 and 3 with 4 in each ring, which makes two groups a
    // ring and four points in all. Atom 5 has only single bonds in the ring and keeps its own bond
    // to the metal.
    const Loaded kekule(sandwich("Mg", {2, 1, 2, 1, 1}));
    EXPECT_EQ(kekule->natoms(), 11 + 4);
    EXPECT_EQ(kekule->bondTable.type(0, 5), BondType::Single);

    // The oxygen of the double bond is not bonded to the metal, so that pair gets no point. The
    // C=N pair gets none either, although both of its atoms are bonded to it.
    const Loaded endOn("SOPT\nt\n0 1\nPd 0 0 0\nC 2 0 0\nO 3 0 0\nN 0 2 0\nC 1 2 0\nEND\n"
                       "BONDS\n1 2 1\n2 3 2\n1 4 1\n1 5 1\n4 5 2\n");
    EXPECT_EQ(endOn->natoms(), 5);
}

TEST(ImpliedLigandPoints, WithoutRoomNothingChanges)
{
    const std::string text = sandwich("Fe", {5, 5, 5, 5, 5});
    PlainMolecule m(20);
    // With a limit of 12, the 11 atoms fit but the two points would need 13. The metal must still
    // have its ten bonds afterwards, not a mixture of old and new ones.
    EXPECT_EQ(outputOf([&] { EXPECT_EQ(mmReadFile(streamOf(text).get(), &m, nullptr, 12, 0, 0), 1); }),
              "Unable to add implied ligand point\n");
    EXPECT_EQ(m.natoms(), 11);
    EXPECT_EQ(m.bondTable.degree(0), 10);
    EXPECT_EQ(m.bondTable.type(0, 1), BondType::Single);
}

} // namespace
} // namespace zq::test
