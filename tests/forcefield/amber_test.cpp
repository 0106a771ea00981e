/*
 * Checks the Amber force field from parameter files to minimized structures, against sums and
 * counts worked out by hand. Some tests fill a record from a SMILES string and inspect its types,
 * charges, terms and printed text; others run a whole job and look at energies or geometry. Loaded
 * parameters outlive a single record, so several tests fill two records in a chosen order to show
 * that nothing carries over. The AmberFile group writes its own variant files, or drops what is
 * loaded, before it fills.
 */
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/amber/type_names.hpp"
#include "tests/forcefield/filled_record.hpp"
#include "tests/support/job.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <numeric>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;

/// Without extensions, so that nothing falls back.
struct AmberRecord : RecordToFill {
    explicit AmberRecord(const char* smiles, ForceField field = ForceField::Amber99)
        : RecordToFill(fromSmiles(smiles), field)
    {
        m.runFlags.clear(RunFlag::Extend);
        // The variant flag goes with Amber99 alone; an Amber98 record is filled without it.
        m.runFlags2.set(RunFlag2::Variant, field == ForceField::Amber99);
    }
};

/// The shipped file, and a variant file "XY".
struct WithVariant : ScratchInstallation {
    explicit WithVariant(const std::string& text)
    {
        // Drops tables loaded by earlier tests first, so that the next fill reads the files
        // installed here.
        freeFambers();
        install("AMBER99", shippedParameters("AMBER99"));
        install("AMBERXY", text);
    }

    Status fill(AmberRecord& record) const
    {
        // The name is what selects the file installed as AMBERXY; a record filled directly,
        // without this call, gets the base file alone.
        record.m.jobOpts.ffVariant = "XY";
        return record.fill();
    }
};

std::string section(const std::string& name, const std::string& lines)
{
    return "$BEGIN " + name + "\n" + lines + "\n$END\n";
}

// Atom j is the vertex. The difference is squared in radians and the constant carries no factor of
// one half, as in the Amber tables.
double bendEnergy(const TestMolecule& m, int i, int j, int k, double constant, double degrees)
{
    return constant * square(bondAngle(m.xyz[i], m.xyz[j], m.xyz[k]) - toRadians(degrees));
}

// The sums are stretch, bend and torsion, compared to a relative 1e-4. A sum of 0 therefore leaves
// no tolerance: the torsion energy of water must be exactly zero.
void expectComponents(const TestMolecule& molecule, const std::string& keywords, std::array<double, 3> sums)
{
    Job job(molecule, keywords + " NOEXTEND SOPT NOSYMTRY");
    job.runForEnergy();
    const auto& energy = job->ff->eval.energy;
    EXPECT_NEAR(energy[EnergySlot::Stretch], sums[0], 1e-4 * sums[0]);
    EXPECT_NEAR(energy[EnergySlot::Bend], sums[1], 1e-4 * sums[1]);
    EXPECT_NEAR(energy[EnergySlot::Torsion], sums[2], 1e-4 * sums[2]);
}

TEST(Amber, WaterAndEthaneHaveTheEnergiesSummedByHand)
{
    const TestMolecule w = fromSmiles("O").displaced(0.1);
    const auto oh = [&](int h) { return 553 * square(distance(w.xyz[0], w.xyz[h]) - 0.9572); };
    expectComponents(w, "AMBER", {oh(1) + oh(2), bendEnergy(w, 1, 0, 2, 100, 104.52), 0});

    const TestMolecule e = fromSmiles("CC").displaced(0.15);
    double stretch = 310 * square(distance(e.xyz[0], e.xyz[4]) - 1.526), bend = 0, cosines = 0;
    // The carbons are atoms 0 and 4, each followed by its three hydrogens, so c + n is a hydrogen
    // on c and 4 - c is the other carbon.
    for (int n = 1; n <= 3; ++n) {
        for (int c : {0, 4}) {
            stretch += 340 * square(distance(e.xyz[c], e.xyz[c + n]) - 1.09);
            // The expression n % 3 + 1 names the next hydrogen in turn (1 to 2, 2 to 3, 3 to 1),
            // so each H-C-H angle is counted once, beside one H-C-C angle per hydrogen.
            bend +=
                bendEnergy(e, c + n, c, 4 - c, 50, 109.5) + bendEnergy(e, c + n, c, c + n % 3 + 1, 35, 109.5);
        }
        for (int h = 5; h <= 7; ++h)
            cosines += 1 + std::cos(3 * dihedralAngle(e.xyz[n], e.xyz[0], e.xyz[4], e.xyz[h]));
    }
    // Nine H-C-C-H torsions share the same row: 0.15 each in Amber99, and 1.4 / 9, about 0.156, in
    // Amber98.
    expectComponents(e, "AMBER99", {stretch, bend, 0.15 * cosines});
    expectComponents(e, "AMBER98", {stretch, bend, 1.4 / 9 * cosines});
}

TEST(Amber, CommonGroupsBuildFromBothFilesAfterAFailure)
{
    for (ForceField field : {ForceField::Amber98, ForceField::Amber99}) {
        // The failing molecule comes first on purpose: the fills after it must find the parameters
        // still usable.
        AmberRecord silane("C[SiH3]", field);
        EXPECT_EQ(silane.fill(), Status::TypingFailed);
        EXPECT_THAT(silane.output, HasSubstr("WARNING: No parameters for bond 'CT'-'"));
        for (const char* smiles :
             {"CC(=O)NC(C)C(=O)N(C)C", "CC(N)=O", "CC(=O)O", "[NH3+]CC(=O)[O-]", "CC(=O)C", "CC1=CC=CC=C1",
              "CCOCCO", "SCCSSC", "CSC", "NCCN(C)C", "CO", "OC(=O)C1=CC=CC=C1"}) {
            AmberRecord record(smiles, field);
            EXPECT_EQ(record.fill(), Status::Ok) << smiles << record.output;
        }
    }
}

TEST(Amber, IonsAndWaterAreChargedAndNamesThatShareANumberKeepTheirOwnRows)
{
    AmberRecord record("S.[Cl-].[Ar].[Ca+2].[Na+].[K+].[Mg+2].O.[Ne]");
    ASSERT_EQ(record.fill(), Status::Ok) << record.output;
    // Hydrogens follow their heavy atom, so the list reads S H H, Cl, Ar, Ca, Na, K, Mg, O H H,
    // Ne. The water charges cancel: -0.834 + 2 * 0.417 = 0.
    const std::vector<double> charges{0, 0, 0, -1, 0, 2, 1, 1, 2, -0.834, 0.417, 0.417, 0};
    EXPECT_THAT(record.ff.partialCharges, Pointwise(DoubleNear(1e-12), charges));
    for (const auto& [atom, radius] : {std::pair{1, 0.6}, {3, 2.47}, {4, 1.911}, {5, 1.7131}, {12, 1.54}})
        EXPECT_DOUBLE_EQ(record.ff.vdw.ofAtoms(atom, atom).rStar, 2 * radius) << atom;
    // Unlike atoms combine their well depths by the geometric mean, here chloride and the oxygen
    // of water.
    EXPECT_DOUBLE_EQ(record.ff.vdw.ofAtoms(3, 9).eps, std::sqrt(0.1 * 0.152));
}

TEST(Amber, ImpropersShareThePublishedBarrierAndSmallRingsHaveNoOneFourPairs)
{
    AmberRecord acetone("CC(=O)C");
    acetone.setPrintLevel(4);
    ASSERT_EQ(acetone.fill(), Status::Ok);
    ASSERT_EQ(acetone.ff.terms.impropers.size(), 3u);
    EXPECT_THAT(acetone.output, HasSubstr("=>   3.5000  2X\n"));
    // Six hydrogens, each paired with the oxygen and with the far methyl carbon, make 12.
    EXPECT_EQ(acetone.ff.pairs14().size(), 12u);

    AmberRecord five("C1CCCC1"), six("C1CCCCC1");
    ASSERT_EQ(five.fill(), Status::Ok);
    ASSERT_EQ(six.fill(), Status::Ok);
    // Each ring bond gives 4 H-H and 4 H-C pairs. Ring carbons add none in the five-ring, where
    // the end atoms are also 1-3 neighbours the other way round; the six-ring adds its 3 pairs of
    // opposite carbons, each counted once.
    EXPECT_EQ(five.ff.pairs14().size(), 5u * 8);
    EXPECT_EQ(six.ff.pairs14().size(), 6u * 8 + 3);
}

TEST(Amber, TheEnergyDoesNotDependOnTheOrderOfAtoms)
{
    const TestMolecule peptide = fromSmiles("CC(=O)NC(CC1=CC=CC=C1)C(=O)NC").displaced(0.1);
    EXPECT_NEAR(singlePointEnergy(peptide, "AMBER NOEXTEND"),
                singlePointEnergy(peptide.shuffled(), "AMBER NOEXTEND"), 1e-8);
}

TEST(Amber, AnAmideMinimizesToAPlane)
{
    const TestMolecule amide = fromSmiles("CC(=O)NC").displaced(0.15);
    Job job(amide, "AMBER OPT");
    job.runForEnergy();
    EXPECT_EQ(job->jobOpts.ffCode, ForceField::Amber99);
    const auto at = [&](int n) { return job.xyz()[amide.heavyAtom(n)]; };
    // The atoms are O, C, N and the methyl carbon on N. The sine vanishes at 0 and 180 degrees, so
    // a cis or a trans amide passes.
    EXPECT_NEAR(std::sin(dihedralAngle(at(2), at(1), at(3), at(4))), 0, 0.02);
    EXPECT_NEAR(distance(at(1), at(3)), 1.335, 0.01);
}

TEST(Amber, BothOxygensOfACarboxylateAreOneKindHoweverItIsDrawn)
{
    for (const char* smiles : {"CC(=O)[O-]", "CC([O-])=O", "[NH3+]CC(=O)[O-]"}) {
        const TestMolecule acid = fromSmiles(smiles).displaced(0.1);
        AmberRecord record(smiles);
        ASSERT_EQ(record.fill(), Status::Ok) << smiles;
        Job job(acid, "AMBER NOEXTEND OPT");
        job.runForEnergy();
        std::vector<double> lengths;
        for (int atom = 0; atom < acid.atomCount(); ++atom)
            if (acid.atomicNumbers[atom] == 8) {
                EXPECT_EQ(record.ff.typeLabels[atom], TypeName("O2")) << smiles;
                // A carboxylate oxygen has one neighbour, its carbon, so the first entry gives the
                // C-O bond.
                lengths.push_back(distance(job.xyz()[atom], job.xyz()[acid.neighbours(atom)[0]]));
            }
        // C -O2 656.0 1.250, from the published AMBER tables
        EXPECT_THAT(lengths, testing::Each(DoubleNear(1.250, 0.01))) << smiles;
        EXPECT_NEAR(lengths[0], lengths[1], 1e-4) << smiles;
    }
}

TEST(Amber, AnAngleConstraintIsMet)
{
    Job propane(fromSmiles("CCC"), "AMBER NOEXTEND OPT CONSTRAIN");
    propane.constrain({0, 4, 7}, 125).runForEnergy();
    const auto xyz = propane.xyz();
    EXPECT_NEAR(toDegrees(bondAngle(xyz[0], xyz[4], xyz[7])), 125, 0.1);
    // The constrained minimum must lie clearly higher, or 125 degrees would prove nothing about
    // the constraint.
    EXPECT_GT(propane.energy(), Job(fromSmiles("CCC"), "AMBER NOEXTEND OPT").runForEnergy() + 1);
}

TEST(Amber, TermsWithoutRowsPassOnlyWhenAllowedOrFrozen)
{
    AmberRecord silane("C[SiH3]");
    // Accepting missing rows gets the fill past the bonds but not past the angles; those need
    // DefZero as well.
    silane.m.runFlags.set(RunFlag::AcceptMissing);
    EXPECT_EQ(silane.fill(), Status::TypingFailed);
    EXPECT_THAT(silane.output, HasSubstr("Error finding angle parameters\n"));
    silane.m.runFlags.set(RunFlag::DefZero);
    ASSERT_EQ(silane.fill(), Status::Ok);
    // The fourth stretch is C-Si. Having no row, it takes its present length as rest length, so it
    // starts without strain.
    EXPECT_EQ(silane.ff.terms.stretches[3].r0, distance(silane.m.xyz[0], silane.m.xyz[4]));

    // This assignment replaces the whole set, so the two allowances above are gone and only the
    // frozen atoms let the fill pass. Freeing one methyl hydrogen brings back a term that needs a
    // row.
    silane.m.runFlags = {RunFlag::Interactive, RunFlag::Frozen};
    std::ranges::fill(silane.m.movable, frozenAtom);
    EXPECT_EQ(silane.fill(), Status::Ok);
    silane.m.movable[1] = freeAtom;
    EXPECT_EQ(silane.fill(), Status::TypingFailed);
}

TEST(Amber, ALigandPointBondsItsMetalToItsMembers)
{
    TestMolecule complex = fromSmiles("C=C");
    const Vec3 middle = 0.5 * (complex.xyz[0] + complex.xyz[3]);
    const int point = complex.addAtom(0, middle), metal = complex.addAtom(26, middle + Vec3{0.3, 0.4, 2});
    // The input bonds the metal to the point alone; the checks below expect the fill to add its
    // bonds to the carbons.
    complex.bonds.insert(complex.bonds.end(), {{point, 0, 0}, {point, 3, 0}, {point, metal, 1}});
    RecordToFill record(complex, ForceField::Amber98);
    record.m.runFlags = {RunFlag::Interactive, RunFlag::AcceptMissing, RunFlag::DefZero};
    record.setPrintLevel(6);
    ASSERT_EQ(record.fill(), Status::Ok) << record.output;
    EXPECT_EQ(record.ff.typeLabels[point].view(), "Lge2");
    EXPECT_EQ(record.ff.bondTable.type(metal, 3), etaBond(2));
    EXPECT_EQ(record.ff.vdw.ofAtoms(point, 0).eps, 2e-5);
    EXPECT_THAT(record.output, HasSubstr("\nLigand Points:\n"));
}

TEST(AmberFile, AVariantOverridesTheBaseFileForItsOwnRunsOnly)
{
    // The negative angle constant turns H-C-H into a stretch between the hydrogens, with k =
    // 7.196625 / 71.96625 = 0.1. That makes 7 + 6 = 13 harmonic bonds and leaves the 6 H-C-C
    // bends. A negative period in TOR announces a further row for the same torsion.
    const WithVariant files(
        section("BOND", "CT-CT 100 1.6") + section("ANG", "HC-CT-HC -7.196625 1.8") +
        section("PBCI", "HC-CT 1 0.1\nCT-HC 2 0.5") +
        section("TOR", "HC-CT-CT-HC 2 1 180 -1\nHC-CT-CT-HC 1 2 0 -2\nHC-CT-CT-HC 1 3 0 0"));
    AmberRecord ethane("CC"), plain("CC");
    ASSERT_EQ(files.fill(ethane), Status::Ok) << ethane.output;
    const BondedTerms& terms = ethane.ff.terms;
    EXPECT_EQ(terms.stretches[3].r0, 1.6);
    EXPECT_EQ(std::tuple(terms.nHarmonicBonds(), terms.harmonicBends.size(), terms.torsions.size()),
              std::tuple(13, 6u, 9u));
    EXPECT_NEAR(terms.stretches.back().k, 0.1, 1e-12);
    // The first row is 1 / 2, doubled for the engine's halved form and negated by the phase of
    // 180: -1. The second is 2 doubled, negated because the engine's twofold term has a minus
    // sign: -4.
    EXPECT_THAT(terms.torsions[0].v, ElementsAre(-1, -4, 0, 0));
    EXPECT_EQ(terms.torsionOffsetSum, 9 * 6);
    // Three hydrogens at 0.1 each; the 0.5 of the second PBCI row does not enter.
    EXPECT_NEAR(ethane.ff.partialCharges[0], 0.3, 1e-12);

    // Filled after the variant, so a base table changed by it would show here.
    ASSERT_EQ(plain.fill(), Status::Ok);
    EXPECT_EQ(plain.ff.terms.stretches[3].r0, 1.526);
}

TEST(AmberFile, TheFirstLoadSaysNothingAtTheDefaultLevel)
{
    // Without this, an earlier test could have loaded the file already and there would be no first
    // load to listen to.
    freeFambers();
    AmberRecord ethane("CC");
    ASSERT_EQ(ethane.fill(), Status::Ok) << ethane.output;
    EXPECT_THAT(ethane.output, testing::Not(HasSubstr("DEBUG:")));
}

TEST(AmberFile, AdjustmentsHoldForTheirOwnMoleculeOnly)
{
    AmberRecord adjusted("C"), plain("C");
    // Two rows of three numbers, one label per row: ZZ matches no atom here, and CT gets radius
    // 2.5, hence 5 for a like pair, and polarisability 0.8.
    storeEntry(adjusted.m.propDict,
               {"ADJUST_FF", PropClass::TaggedValues, 2, 3, {9, 9, 9, 2.5, 0.3, 0.8}, {"ZZ", "CT"}});
    ASSERT_EQ(adjusted.fill(), Status::Ok);
    ASSERT_EQ(plain.fill(), Status::Ok);
    EXPECT_EQ(adjusted.ff.vdw.ofAtoms(0, 0).rStar, 5);
    EXPECT_THAT(adjusted.ff.polarisation.polarisability, ElementsAre(0.8, 0, 0, 0, 0));
    EXPECT_EQ(plain.ff.vdw.ofAtoms(0, 0).rStar, 2 * 1.908);
}

// A table of one row is read once, not again from its columns as if they were rows.
TEST(AmberFile, AOneRowAdjustmentIsReadOnce)
{
    AmberRecord adjusted("C");
    storeEntry(adjusted.m.propDict, {"ADJUST_FF", PropClass::TaggedValues, 1, 3, {2.5, 0.3, 0.8}, {"CT"}});
    ASSERT_EQ(adjusted.fill(), Status::Ok);
    EXPECT_EQ(adjusted.ff.vdw.ofAtoms(0, 0).rStar, 5);
}

TEST(AmberFile, BadLinesAreRefusedByName)
{
    // Section, lines, and a part of the message expected. The alias row lists the 19 names a to s;
    // the angle rows return to centre CT after one for N; the last torsion rows have a divider of
    // 0, a period of 5 and a phase of 90.
    const char* const cases[][3] = {
        {"MASS", "QQ", "cannot parse template MASS/POL/PROP section\n>> QQ"},
        {"VDW", "QQ 1 1", "Could not find atom type 'QQ'"},
        {"CHG", "QQ 1", " Bad type name 'QQ'\nUnable to parse Charge line"},
        {"VDWALIAS", "C a b c d e f g h i j k l m n o p q r s", "aliases (19)"},
        {"BOND", "CT-QQ 1 1", "line in BOND section"},
        {"PBCI", "$STRAY", "line in PBCI section"},
        {"ANG", "C-CT-C 1 1\nC-N-C 1 1\nN-CT-N 1 1", "must occur consecutively"},
        {"OOP", "X-QQ-C-O 1 180 2", "line in OOP section"},
        {"OOP", "X-X-C-O 1 180 3", "Only imporoper torsion"},
        {"TOR", "QQ-CT-CT-X 1 1 0 3", "line in TOR section"},
        {"TOR", "X-CT-CT-X 0 1 0 3", "line in TOR section"},
        {"TOR", "X-CT-CT-X 1 1 0 5", "line in TOR section"},
        {"TOR", "X-CT-CT-X 1 1 90 3", "Torsions offsets"},
    };
    for (const auto& [name, lines, message] : cases) {
        AmberRecord water("O");
        // A new installation per case makes each file be read afresh. Water uses hardly any of
        // these rows, so the refusal comes from reading the file, not from looking up a term.
        EXPECT_EQ(WithVariant(section(name, lines)).fill(water), Status::TypingFailed) << lines;
        EXPECT_THAT(water.output, HasSubstr(message));
    }
}

TEST(AmberFile, ALaterNameCountsOnlyIfSomethingFollowsIt)
{
    // Kept for the whole test, since the dictionary pointer below points into it.
    const auto parameters = amberParameters({});
    int t1 = 0, t2 = 0, t3 = 0, t4 = 0, pos = 0;
    const TypeDict* dictionary = &parameters->amberDict;
    EXPECT_EQ(parseAmberTypes(" X -CT-CT-X  9", dictionary, &t1, &t2, &t3, &t4, &pos), 4);
    // The wildcard X reads as -999, and the position stops just behind the last name, at index 11,
    // before the number.
    EXPECT_EQ(std::tuple(t1, t2, t3, t4, pos), std::tuple(-999, 1, 1, -999, 11));
    EXPECT_EQ(parseAmberTypes("CT-HC", dictionary, &t1, &t2, nullptr, nullptr, &pos), 1);
    EXPECT_EQ(parseAmberTypes(" # CT", dictionary, &t1, &t2, nullptr, nullptr, &pos), 0);
}

} // namespace
} // namespace zq::test
