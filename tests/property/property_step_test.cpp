/*
 * Runs the property step on a four-atom record filled in by hand, and compares the stored rows and
 * the printed text with values worked out on paper. A test sets the fields that concern it on a
 * Finished record, calls store, which runs doProps under a captured output, and reads the rows
 * back from the molecule's dictionary. The dictionary lives as long as the record, so a check that
 * a key is absent has to come before a store that writes it. The dipole routine is also called
 * directly.
 */
#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "property/auxil/dipole.hpp"
#include "property/property_step.hpp"
#include "tests/support/bare_record.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using Values = std::vector<double>;

/// H, a ligand point, C and O along x, with only H and C bonded; as if a run had left it.
struct Finished : BareRecord {
    // Atomic number 0 marks the ligand point. Oxygen has no bond here, so it is the partner that H
    // and C see across space, at 3 and 2 Angstrom.
    Finished() : BareRecord({"", {1, 0, 6, 8}, {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {{0, 2}}})
    {
        // The label number counts the ligand point too, which is why the later tests speak of H1,
        // C3 and O4.
        for (int atom = 0; atom < m.natoms(); ++atom)
            m.labels[atom] = defaultLabel(m.atomicNumbers[atom], atom);
        m.jobOpts.ffCode = ForceField::Amber99;
        ff.runFlags.set(RunFlag::Properties);
        // Types and labels run parallel to the atoms, so the ligand point needs an entry of its
        // own in both.
        ff.atomTypes = {5, dummyType, 1, 12};
        ff.typeLabels = {"HC", "", "CT", "OH"};
    }

    /// Answers what was printed.
    std::string store(std::span<const int> fingerprint = {}, const char* label = nullptr)
    {
        return outputOf([&] { doProps(ff, m.xyz, fingerprint, label); });
    }

    bool has(const char* key) const { return findProperty(m.propDict, key); }

    // A wrong count ends this helper before the loop can index past the end, but the calling test
    // goes on, because a fatal check returns only from the function that holds it.
    void expect(const char* key, const Values& expected) const
    {
        const auto values = propertyValues(m.propDict, key);
        ASSERT_EQ(values.size(), expected.size()) << key;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1e-10) << key << ' ' << i;
    }
};

TEST(PropertyStep, DoesNothingUnlessTheRunAskedForIt)
{
    Finished run;
    // The flag of the force-field record decides. Setting the same flag on the molecule shows that
    // it is not the one consulted.
    run.ff.runFlags.clear(RunFlag::Properties);
    run.m.runFlags.set(RunFlag::Properties);
    run.store();
    EXPECT_TRUE(run.m.propDict.empty());
}

TEST(PropertyStep, LigandPointsHaveNoRowsButCountAsAtoms)
{
    Finished run;
    // The 50 on the ligand point must not show up anywhere. The other squares add up to 9 + 16 +
    // 16 = 41, which GRAD_INFO divides by 3 real atoms and by their 9 components.
    run.ff.outcome.finalGrad = {{1, 2, 2}, {50, 0, 0}, {0, -4, 0}, {0, 0, 4}};
    run.ff.eval.nEnergyCalls = 7;
    run.ff.eval.nGradientCalls = 6;
    run.ff.eval.nHessianCalls = 5;
    run.store(std::array{1, 2, 3, -1});

    run.expect("GRADIENT", {1, 2, 2, 0, -4, 0, 0, 0, 4});
    run.expect("GRAD_INFO", {std::sqrt(41), 4, std::sqrt(41 / 3.), -4, std::sqrt(41 / 9.), 3, 7, 6, 5, 0});
    run.expect("MM_ATOM_TYPES", {5, 1, 12});
    // The fingerprint is stored entry by entry with no regard to ligand points, and -1 comes back
    // as the unsigned 32-bit value 4294967295.
    run.expect("MM_CHIRAL_FINGERPRINT", {1, 2, 3, 4294967295});
    // Index 2 is carbon only if the ligand point is counted. Among the real atoms alone, index 2
    // would be the oxygen, "OH".
    EXPECT_EQ(propertyText(run.m.propDict, "MM_ATOM_TDESC", {2}), "CT");
    for (const char* key : {"MM_VDWRAD", "MMFF94_CLASS", "MM_LP_COUNT", "MM_BONDORDER", "MM_CHARGE"})
        EXPECT_FALSE(run.has(key)) << key;
}

TEST(PropertyStep, TheClosingSolvationEnergyGoesUnderTheRunsModel)
{
    // The energy slot holds -1 and the closing energy is -2. Without a closing model the row takes
    // -1. With one it takes -2, but the key stays that of the model used during the run, if there
    // was one, as the third case shows.
    const struct {
        Solvent during, after;
        const char* key;
        double energy;
    } cases[] = {{Solvent::SasaFg, Solvent::None, "SOLV_FG", -1},
                 {Solvent::None, Solvent::Sm50r, "SOLV_SM50R", -2},
                 {Solvent::Sm50rCheap, Solvent::Sm50r, "SOLV_SM50Rc", -2}};
    for (const auto& [during, after, key, energy] : cases) {
        Finished run;
        run.m.runFlags2.setSolvent(during);
        run.m.jobOpts.postSolvent = after;
        run.ff.eval.energy[EnergySlot::Solvation] = -1;
        run.ff.outcome.finalSolvEnergy = -2;
        // The aqueous run is tried first, because the second store puts MM_SOLVATION into the same
        // dictionary.
        run.m.runFlags3.set(RunFlag3::Aqueous);
        run.store();
        EXPECT_FALSE(run.has("MM_SOLVATION"));

        run.m.runFlags3.clear(RunFlag3::Aqueous);
        run.store();
        for (const char* stored : {key, "MM_SOLVATION", "SOLV_CORRECTION"})
            run.expect(stored, {energy});
    }
}

TEST(PropertyStep, FieldDescriptorsByHand)
{
    Finished run;
    run.ff.partialCharges = {0, 0.25, 0.21, -0.5};
    run.ff.runFlags.setMessageLevel(1);
    // The printed net charge counts the ligand point: 0 + 0.25 + 0.21 - 0.5 = -0.04. The same
    // holds for the dipole below, where its 0.25 at x = 0.5 gives the 0.125, while MM_CHARGE has
    // no row for it.
    EXPECT_TRUE(run.store().starts_with("          Net Charge :   -0.040\n"));
    run.expect("MM_CHARGE", {0, 0.21, -0.5});
    run.expect("DIPOLE_VEC", {4.80256555632 * (0.125 + 0.21 - 1.5), 0, 0});

    // Here H has 0.01 and C 0.2. Each sees only O, which is 3 and 2 Angstrom away.
    constexpr double k = 166.035;
    // The two charges used here still add up to the 0.21 set above. The field at O is 0.00111 +
    // 0.05 = 0.0511, and the potential is 166.035 * 0.10333 = 17.16.
    const double fieldAtO = 0.01 / 9 + 0.2 / 4, potentialAtO = k * (0.01 / 3 + 0.2 / 2);
    run.expect("MM_EFIELD", {0.5 / 9, 0.5 / 4, fieldAtO});
    run.expect("MM_EFIELD2", {k * 0.25 / 81, k * 0.25 / 16, k * square(fieldAtO)});
    run.expect("MM_EQR", {-k * 0.5 / 3, -k * 0.5 / 2, potentialAtO});
    // Each entry is the atom's own charge times the potential in MM_EQR. For H that is 0.01 * 0.5
    // = 0.005 over 3, with the sign of the oxygen's charge.
    run.expect("MM_EENEG", {-k * 0.005 / 3, -k * 0.1 / 2, -0.5 * potentialAtO});
    run.expect("MM_EQR6", {0.5 / 729, 0.5 / 64, 0.01 / 729 + 0.2 / 64});
    // Here the squares are added, whereas MM_EFIELD2 squares the sum. The two differ only at O,
    // which sees two charges; H and C see one each and get the same value in both rows.
    run.expect("MM_EQ2R4", {k * 0.25 / 81, k * 0.25 / 16, k * (1e-4 / 81 + 0.04 / 16)});
    run.expect("MM_SFIELD", {0.5 / 9, 0, 0, 0, 0, 0.5 / 4, 0, fieldAtO, 0, 0});
    run.expect("MM_TFIELD", {0.5 / 4, 0, 0, 0, 0.5 / 9, 0, 0, 0, 0, 0, 0, fieldAtO});

    // A listed 1,4 pair drops out of the field. H then sees nothing and O sees only C. The
    // short-range pair added next removes C and O as well, so the last row is all zeros.
    run.ff.pairs14().add(3, 0);
    run.store();
    run.expect("MM_EFIELD", {0, 0.5 / 4, 0.2 / 4});
    run.ff.topology.shortRangePairs.add(2, 3);
    run.store();
    run.expect("MM_EFIELD", {0, 0, 0});
}

TEST(PropertyStep, VolumeNeedsAHessianButNotAPlausibleOne)
{
    Finished run;
    run.m.runFlags2.set(RunFlag2::Thermo);
    // Four atoms have 12 coordinates, so a full Hessian has 144 elements. The ligand point counts:
    // 81 would fit the three real atoms and is still refused.
    for (std::size_t size : {0, 81}) { // none, and one of fewer atoms
        run.m.hessian.resize(size);
        run.store();
        EXPECT_FALSE(run.has("MM_CPKVOLUME"));
    }
    for (int spoilt : {0, 100}) {
        // Filling the matrix afresh removes the NaN of the previous round. Element 0 is on the
        // diagonal, and element 100 is off it, at row 8 and column 4 counted from 0.
        run.m.hessian.assign(144, 0);
        run.m.hessian[spoilt] = NAN;
        EXPECT_EQ(run.store(), "\n Error: Hessian is not plausible, skipping frequency calculation\n");
        EXPECT_FALSE(run.has("MM_THERMS"));
        // The areas are there although the frequencies were skipped, and there are four of them
        // because the ligand point has a row here.
        EXPECT_EQ(propertyValues(run.m.propDict, "MM_ATOMIC_CPK_AREA").size(), 4u);
    }
}

// A volume that leaves out a sphere it could not resolve is kept, warning and all, but marked by the number
// of such spheres; a sound one carries no mark.
TEST(PropertyStep, AVolumeThatLeavesASphereOutIsMarked)
{
    Finished run;
    run.m.runFlags2.set(RunFlag2::Thermo);
    run.m.hessian.assign(144, 0);
    run.store();
    ASSERT_TRUE(run.has("MM_CPKVOLUME"));
    EXPECT_FALSE(run.has("MM_CPK_UNRESOLVED"));

    Finished spoilt;
    spoilt.m.runFlags2.set(RunFlag2::Thermo);
    spoilt.m.hessian.assign(144, 0);
    // At 30 Angstrom the oxygen's sphere touches no other, so its own volume is exactly what the
    // total loses when the sphere is left out.
    spoilt.m.xyz[3] = {30, 0, 0}; // the oxygen, alone
    spoilt.store();
    // Both numbers are read before the next store, which writes to the same keys.
    const double whole = propertyValues(spoilt.m.propDict, "MM_CPKVOLUME")[0];
    const double oxygen = propertyValues(spoilt.m.propDict, "MM_ATOMIC_CPK_VOLUME")[3];
    spoilt.m.xyz[3] = {NAN, 0, 0};
    EXPECT_THAT(spoilt.store(), testing::HasSubstr("WARNING: Possible inaccuracies in volume calculation"));
    spoilt.expect("MM_CPK_UNRESOLVED", {1});
    // What is left is the volume without the oxygen's sphere.
    spoilt.expect("MM_CPKVOLUME", {whole - oxygen});
}

TEST(PropertyStep, SelfTestSkipsRowsItCannotTest)
{
    Finished run;
    run.m.printLevel = 2;
    run.m.finalEnergy = 1.5001;
    // Each row below holds a flag, up to three more atom numbers counted from 1, and the expected
    // value, with the atom numbers padded by 0. The first row asks for a distance of 3 between
    // atoms 1 and 4. Rows naming atom 5, -7 or 1e30 print nothing, nor does the torsion of four
    // atoms on one line. The row of zeros ends the list, so the last row prints nothing although
    // its distance of 1 is right.
    storeScalar(run.m.propDict, "TEST_MM_ENERGY", 1.5);
    // clang-format off
    storeArray(run.m.propDict, "TEST_MM_GEOM", Values{
        1, 4, 0, 0, 3,    1, 5, 0, 0, 1,    1, -7, 0, 0, 1,    1, 3, 1e30, 0, 1,    1, 2, 3, 4, 0,
        1, 3, 4, 0, 180,  0, 0, 0, 0, 0,    1, 3, 0, 0, 1}, 5);
    // clang-format on
    EXPECT_EQ(run.store(),
              "  # TESTING ENERGY  :  FAILED                      E  =    1.5001 vs     1.5000\n"
              "  # TESTING DISTANCE:  PASSED H1   O4              r  =    3.0000 vs     3.0000\n"
              "  # TESTING ANGLE   :  PASSED H1   C3   O4         a  =  180.000  vs    180.000\n");

    // The energies differ by 1e-4, which failed under the default tolerance and passes under this
    // one.
    storeScalar(run.m.propDict, "TEST_MM_ETOL", 1e-3);
    storeScalar(run.m.propDict, "TEST_MM_GEOM", 1); // answers for every row, and must still end
    EXPECT_TRUE(run.store({}, "ethane").starts_with("  # TESTING ENERGY  : ethane      PASSED "));
}

TEST(PropertyStep, DebugJobFilesPutHeavyAtomsFirst)
{
    const TemporaryDirectory directory;
    // The job files go to the current directory. The child enters the temporary one, so the test
    // process keeps its own, and the files are still there for the checks below.
    expectInChild(
        [] {
            Finished run;
            EXPECT_EQ(run.ff.bondTable.add(2, 3, BondType::Double), Status::Ok);
            // This bond joins the ligand point to oxygen. It must appear in none of the files,
            // just like the point itself.
            EXPECT_EQ(run.ff.bondTable.add(1, 3, BondType::Single), Status::Ok);
            run.ff.runFlags2.set(RunFlag2::DumpExtra);
            EXPECT_EQ(run.store(), "DEUBG: XTRA_INPUTS NOT fully IMPLEMENTED\n");
        },
        directory.path());

    // The atoms are renumbered C, O, H as 1, 2, 3, though their labels keep the old numbers. The
    // line "2 1 2" is therefore the double bond from O to C, and "3 1 1" the single bond from H to
    // C.
    EXPECT_EQ(directory.read("input.all"),
              "MMFF94 SOPT LONGVDW printcoords nosymtry\nAll Atoms\n0 1\n"
              "   6        1.0000000      0.0000000      0.0000000      \"C3\"  \n"
              "   8        3.0000000      0.0000000      0.0000000      \"O4\"  \n"
              "   1        0.0000000      0.0000000      0.0000000      \"H1\"  \n"
              "ENDCART\nBONDS\n    2    1    2\n    3    1    1\nENDBONDS\n");
    // The three variants without hydrogen differ in how they give the C-O bond: with order 0, with
    // order 1, or not at all.
    EXPECT_TRUE(
        directory.read("input.noH").ends_with("\"O4\"  \nENDCART\nBONDS\n    2    1    0\nENDBONDS\n"));
    EXPECT_TRUE(directory.read("input.sing").ends_with("BONDS\n    2    1    1\nENDBONDS\n"));
    EXPECT_TRUE(directory.read("input.nbnd").ends_with("\nBONDS\nENDBONDS\n"));
    EXPECT_EQ(directory.read("types"), "   1         CT     1\n   2         OH    12\n");
}

TEST(Dipole, OfTwoPointCharges)
{
    const double xyz[] = {0, 0, 0, 1, 0, 0};
    double net = 9, dipole[3] = {9, 9, 9};
    // A net charge of 1e-6 is reported as exactly 0, while the 1e-4 further down is kept. The
    // nines in the outputs show that each value is really written.
    getDipole(2, xyz, std::array{1 + 1e-6, -1.0}.data(), &net, dipole);
    EXPECT_EQ(net, 0);
    EXPECT_EQ(dipole[0], -4.80256555632);
    getDipole(2, xyz, std::array{1e-4, 0.0}.data(), &net, dipole);
    EXPECT_EQ(net, 1e-4);
    dipole[2] = 9;
    // Without charges the dipole is still set to zero, and the net charge may be left out.
    getDipole(2, xyz, nullptr, nullptr, dipole);
    EXPECT_EQ(dipole[2], 0);
}

} // namespace
} // namespace zq::test
