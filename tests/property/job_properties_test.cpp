// The properties of whole jobs, read as a host reads them.

#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

namespace zq::test {
namespace {

// The null and 0 stand where a text buffer would go, so the answer comes back through the double
// alone. The formula goes to require as well, beside the result it belongs to.
double valueOf(const Job& job, const std::string& formula)
{
    double value = 0;
    require(getMmProp(job.get(), formula.c_str(), nullptr, 0, &value), formula);
    return value;
}

// The capture is declared before the job, so it takes in what both the construction and the run
// print, and it ends when the job is returned.
Job finished(const TestMolecule& molecule, const std::string& keywords)
{
    const CapturedOutput silence;
    Job job(molecule, "MMFF94 DOPROPARC " + keywords);
    job.runForEnergy();
    return job;
}

TEST(JobProperties, EnergyRowsAddUpInKcalWhateverIsPrinted)
{
    const TestMolecule acid = fromSmiles("CCCC(=O)O");
    const double reference = finished(acid, "SOPT").energy();
    for (const char* keywords : {"PRINTLEV=0", "PRINTLEV=2", "PRINTLEV=2 DEFUNITS=KCAL", "DEFUNITS=AU"}) {
        const Job job = finished(acid, std::string("SOPT ") + keywords);
        const auto rows = propertyValues(job->propDict, "MM_ENERGY");
        // Fatal on purpose: the checks below read rows[0] and start a range at the second row.
        ASSERT_EQ(rows.size(), 20u);
        // The first row is the total and the other nineteen are its terms.
        EXPECT_NEAR(rows[0], std::accumulate(rows.begin() + 1, rows.end(), 0.0), 1e-9) << keywords;
        EXPECT_NEAR(rows[0], job.energy(), 1e-9) << keywords;
        // The reference run has no print or unit keyword. If the rows followed DEFUNITS, those
        // under AU would be smaller by a factor of about 627.5.
        EXPECT_NEAR(rows[0], reference, 1e-9) << keywords;
    }
}

TEST(JobProperties, ChargesBondsAndDipoleOfAnIon)
{
    const Job job = finished(fromSmiles("[NH3+]CC=O"), "OPT");
    const auto charges = propertyValues(job->propDict, "MM_CHARGE");
    ASSERT_EQ(charges.size(), job.xyz().size());
    Vec3 moment;
    for (std::size_t atom = 0; atom < charges.size(); ++atom)
        moment += charges[atom] * job.xyz()[atom];
    // The moment is taken about the origin of the coordinates. For an ion that choice matters:
    // with a net charge of 1, moving the origin by 1 Angstrom changes the dipole by 4.80 debye.
    EXPECT_LT(
        distance(asPoints(propertyValues(job->propDict, "DIPOLE_VEC").data(), 1)[0], 4.80256555632 * moment),
        1e-10);

    EXPECT_NEAR(valueOf(job, "@PROP(MM_TOTAL_CHARGE)"), 1, 1e-10);
    EXPECT_EQ(valueOf(job, "@PROP(MM_FORMAL_CHARGE,N1)"), 1);
    // Each heavy atom is followed by its hydrogens: N1, three H, C5, two H, C8, H9, O10. The
    // partner may be given by its bare number, here 8 for C8.
    EXPECT_EQ(valueOf(job, "@PROP(MM_BONDORDER,O10,8)"), 2);
    EXPECT_EQ(valueOf(job, "@PROP(MM_LP_COUNT,O10)"), 2);
    EXPECT_NEAR(valueOf(job, "2*@PROP(MM_VDWRAD,C5)"), 3.938, 5e-4); // Halgren's R* of alkyl carbon
    EXPECT_EQ(propertyText(job->propDict, "MMFF94_CLASS"), "BASE");
}

TEST(JobProperties, TorsionChangeOfButane)
{
    TestMolecule butane = fromSmiles("CCCC");
    butane.setTorsion(0, 4, 7, 10, 150);
    // Labels count from 1 and setTorsion from 0, so atoms 0, 4, 7 and 10 are C1, C5, C8 and C11.
    const std::string torsion = "@DIH360(C1,C5,C8,C11)";
    // This job is never run, so the formula reads the starting geometry.
    EXPECT_NEAR(valueOf(Job(butane), torsion), 150, 1e-6);

    const Job job = finished(butane, "OPT");
    EXPECT_NEAR(valueOf(job, torsion), 180, 0.1);
    EXPECT_NEAR(valueOf(job, "@PROP(MAX_TORSION_CHANGE)"), 30, 3);
}

TEST(JobProperties, ThermochemistryVolumeAndLogPOfWater)
{
    const Job job = finished(fromSmiles("O"), "OPT FREQ MMTHERMO TEST_CLOGP");
    EXPECT_NEAR(valueOf(job, "@PROP(MM_ZPE)"), 12.9, 0.3);                        // by experiment
    EXPECT_NEAR(valueOf(job, "@PROP(MM_H_ROT)"), 1.5 * 1.9872e-3 * 298.15, 1e-3); // 3RT/2
    EXPECT_NEAR(valueOf(job, "@PROP(MM_CPKVOLUME)"), 19.3, 0.2);
    EXPECT_NEAR(valueOf(job, "@PROP(MM_OVALITY)"), 1.04, 0.01);
    EXPECT_EQ(valueOf(job, "@PROP(LOGP_MMFF94_PRED)"), -10);
    EXPECT_FALSE(findProperty(job->propDict, "LOGP_MMFF94_EXT"));
}

} // namespace
} // namespace zq::test
