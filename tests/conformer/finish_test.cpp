/*
 * Checks what happens after a conformer search: post jobs that rank the conformers again, property
 * passes, the final job and T1 property jobs. A shell script stands in for the external driver,
 * answers from a file line by line and logs its calls. Most tests run in a child process whose
 * working directory is a temporary one, where prepare builds the job and a list of three
 * conformers before the body runs. Properties and energies are checked inside the child; files and
 * printed output are checked afterwards by the parent.
 */
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/dispatch.hpp"
#include "mechanics3/conformer/finish.hpp"
#include "mechanics3/conformer/populations.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Pointwise;

/// Each call takes the next line of "answers": a status, and the hartree energy that it puts in the archive.
constexpr char standInDriver[] = R"sh(#!/bin/sh
for dir; do :; done
echo "$dir $(head -n 1 "$dir/input")" >> calls
set -- $(sed -n "$(wc -l < calls)p" answers)
echo "$1 0" > "$dir/ret_code"
echo "output of $dir" > "$dir/output"
echo "details of $dir" > "$dir/voutput"
[ -f results ] && cp results "$dir/proparc"
[ -z "$2" ] || sed -i -e '3s/MECH .*/HF       6-31G*/' -e "/^ENERGY/{n;s/.*/ $2 0.0/}" "$dir/archive"
)sh";

/// Three conformers of butane, as a search leaves them, in a job directory of their own.
class SearchEnd : public testing::Test {
protected:
    // What the body does to job and list stays in the child, so each run starts from an empty list
    // even when a test runs several. The files in root do carry over from one run to the next.
    ChildResult run(const std::string& keywords, const std::string& answers,
                    const std::function<void()>& body)
    {
        chmod(root.write("ko_kod", standInDriver).c_str(), 0755);
        root.write("answers", answers);
        // The script logs its call first and then takes the answer whose number is the line count
        // of this file. A log left from an earlier run would shift the answers.
        root.write("calls", "");
        const auto inJobDirectory = [&] {
            // Set in the child, so the parent's environment stays as it was.
            setenv("KORV_SUBMIT", root.path().c_str(), 1);
            prepare(keywords);
            body();
        };
        return runInChild(inJobDirectory, root.path());
    }

    std::string outputOf(const std::string& keywords, const std::string& answers,
                         const std::function<void()>& body)
    {
        // Expectations that fail in the child reach the parent through the exit status, and its
        // output is shown to explain them.
        const ChildResult result = run(keywords, answers, body);
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        return result.output;
    }

    // Gives the energies -5, -4 and -3 to the torsions 65, 180 and -65. The anti form is thus
    // second by this made-up ranking, and a real method that prefers it has to change the order.
    void prepare(const std::string& keywords)
    {
        TestMolecule butane = fromSmiles("CCCC");
        job.emplace(butane, keywords);
        require(setMmFileNames(job->get(), &workingDirectory), "setMmFileNames");
        require(checkMmSanity(job->get()), "checkMmSanity");
        for (double energy = -5; const double torsion : {65.0, 180.0, -65.0}) {
            butane.setTorsion(butane.heavyAtom(0), butane.heavyAtom(1), butane.heavyAtom(2),
                              butane.heavyAtom(3), torsion);
            list.slots.push_back({energy++, butane.xyz, {}});
        }
        statMolList(m(), list);
        statThermoMolList(m(), list);
    }

    // Has to be called before the run. The script copies this file into the directory of each job
    // it is given, so all of them report the same results.
    void driverLeaves(const PropDict& results) const
    {
        writePropertyArchive(results, File(root / "results", "w").get());
    }

    MmMolecule& m() { return **job; }
    Status finish() { return endConform(m(), list); }

    std::vector<double> stored(const char* key)
    {
        const auto values = propertyValues(m().propDict, key);
        return {values.begin(), values.end()};
    }

    double archivedEnergy()
    {
        // A copy takes the coordinates read from the archive, so that looking up the energy does
        // not move the job's atoms.
        std::vector<Vec3> xyz = m().xyz;
        double energy = 0;
        EXPECT_EQ(getArchCoords(pathOf("ARCHIVE").c_str(), m().natoms(), flat(xyz).data(),
                                m().atomicNumbers.data(), 0, &energy, nullptr),
                  0);
        return energy;
    }

    /// A host that wants to see the files of a job names a job directory; these tests look in their own.
    const FileNameContext workingDirectory{"./", nullptr, nullptr, nullptr};
    const TemporaryDirectory root;
    std::optional<Job> job;
    MolList list;
};

TEST_F(SearchEnd, AQuantumPostJobRanksAgainInHartrees)
{
    PropDict results;
    storeScalar(results, "DIPOLE_MAG", 0.5);
    storeArray(results, "QM_DIPOLE", std::vector{1.0, 2.0, 3.0});
    driverLeaves(results);
    const std::string output = outputOf(
        "MMFF94 SCONFANAL SAVEINPROPARC PRINTLEV=1 POSTJOB:HF/6-31G*", "0 -157.297\n0 -157.298\n0 -157.297\n",
        [&] {
            const std::vector<Vec3> anti = list.slots[1].xyz;
            EXPECT_EQ(finish(), Status::Ok);
            // The driver answers in hartrees, while the job keeps kcal/mol.
            const double best = -157.298 * 627.5095602;
            EXPECT_NEAR(m().finalEnergy, best, 1e-6);
            EXPECT_NEAR(archivedEnergy(), best, 1e-6);
            EXPECT_THAT(stored("FINALSTEP_HF/6-31G*_E"), ElementsAre(DoubleNear(best, 1e-6)));
            EXPECT_THAT(constFlat(m().xyz), Pointwise(DoubleNear(1e-6), constFlat(anti)));
            EXPECT_THAT(stored("CONF_SELECTED"), ElementsAre(2));
            // One row of three per method, each relative to its first conformer. The mechanics
            // energies give 0, 1, 2, and the 0.001 hartree by which the second answer is lower
            // gives -0.6275.
            EXPECT_THAT(stored("CONFMULTI_ENERS"),
                        Pointwise(DoubleNear(1e-6), {0.0, 1.0, 2.0, 0.0, -0.6275095602, 0.0}));
            EXPECT_THAT(stored("CONFORMERS_SAVED"), ElementsAre(3)); // the last equals the base, and stays
            // Four numbers for each conformer, the driver's DIPOLE_MAG and three zeros. The vector
            // itself shows up in the job's own QM_DIPOLE.
            EXPECT_THAT(stored("CONF_DIPOLE"), ElementsAre(0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 0, 0));
            EXPECT_THAT(stored("QM_DIPOLE"), ElementsAre(1, 2, 3));
            EXPECT_TRUE(m().runFlags.has(RunFlag::NoArchive));
        });
    EXPECT_THAT(output, HasSubstr("Base Energy is         -157.29700 au/mol"));
    EXPECT_THAT(root.read("calls"), HasSubstr("Conformer.3 OPT HF 6-31G*  SKIPPROP"));
    EXPECT_THAT(root.read("voutput"), HasSubstr("output of Conformer.2"));
    EXPECT_FALSE(root.has("Conformer.1"));
}

TEST_F(SearchEnd, OnlyTheBestGoOnToTheNextPostJob)
{
    const std::string output =
        outputOf("MMFF94 CONFANAL POSTJOB:HF/3-21G,CONFSKEPT~2,POSTJOB:B3LYP/6-31G*",
                 "0 -156.1\n0 -156.3\n0 -156.2\n0 -158.1\n0 -158.2\n", [&] {
                     // The five answers are three for HF and two for B3LYP. HF puts the first
                     // conformer highest, so it is dropped, and the last answer belongs to
                     // Conformer.3. The conformers keep their first numbers throughout, which is
                     // why the lowest entry is 3.
                     EXPECT_EQ(finish(), Status::Ok);
                     EXPECT_NEAR(m().finalEnergy, -158.2 * kcalPerHartree, 1e-6);
                     EXPECT_THAT(stored("CONFMULTI_LOWENTRY"), ElementsAre(3));
                     EXPECT_EQ(propertyText(m().propDict, "CONFMULTI_METHODS", {3}), "B3LYP/6-31G*");
                 });
    EXPECT_THAT(output, HasSubstr(" Dropping 1 molecules\n"));
    // The dropped conformer keeps its row, with a dash under the method it was not run for.
    EXPECT_THAT(output, HasSubstr("     1      0.0000      0.0000      --      \n"));
    EXPECT_THAT(root.read("calls"), HasSubstr("Conformer.3 OPT B3LYP 6-31G*"));
    EXPECT_THAT(root.read("calls"), Not(HasSubstr("Conformer.1 OPT B3LYP")));
    // The post job keywords must not reach the input of the sub-jobs.
    EXPECT_THAT(root.read("calls"), Not(HasSubstr("POSTJOB")));
}

TEST_F(SearchEnd, AFailedPostJobIsNeverRanked)
{
    // The archive that the second is left with holds its mechanics energy, far below the others.
    const std::string output =
        outputOf("MMFF94 SCONFANAL SAVEINPROPARC POSTJOB:HF/6-31G*", "0 0.2\n7\n2 0.1\n", [&] {
            EXPECT_EQ(finish(), Status::Failed);
            // The third job ends with status 2 but leaves an energy, 0.1, below the first job's
            // 0.2, and is selected. The second leaves none and is passed over, though its stale
            // mechanics energy would have won.
            EXPECT_THAT(stored("CONF_SELECTED"), ElementsAre(3));
            EXPECT_THAT(stored("MM_SUBJOBSFAILED"), ElementsAre(2));
            EXPECT_THAT(stored("CONFORMERS_SAVED"), ElementsAre(2));
        });
    EXPECT_THAT(output, HasSubstr("properties for 2 molecules"));

    // Here status 7 comes with the very first job, and the pass ends before Conformer.2 is
    // started. Above it came second, and the third job still ran.
    const ChildResult fatal = run("MMFF94 SCONFANAL POSTJOB:HF/6-31G*", "7\n",
                                  [&] { EXPECT_EQ(finish(), Status::SubJobNotSubmitted); });
    EXPECT_EQ(fatal.exitStatus, 0) << fatal.output;
    EXPECT_THAT(fatal.output, HasSubstr("output of Conformer.1"));
    EXPECT_THAT(root.read("calls"), Not(HasSubstr("Conformer.2")));
}

TEST_F(SearchEnd, APropertyPassFailsOnlyIfEveryJobDoes)
{
    // The answers carry no energies, as this pass collects properties and does not rank. One
    // failure among three is tolerated, and the mechanics energy of -5 stays.
    outputOf("MMFF94 CONFANAL DOPROPS", "0\n7\n0\n", [&] {
        EXPECT_EQ(finish(), Status::Ok);
        EXPECT_EQ(m().finalEnergy, -5);
    });
    EXPECT_TRUE(root.has("Conformer.3"));
    EXPECT_THAT(
        outputOf("MMFF94 CONFANAL DOPROPS", "7\n7\n7\n", [&] { EXPECT_EQ(finish(), Status::Failed); }),
        HasSubstr("An error occured while"));
    // The call log is emptied at the start of each run, so the check below speaks for this run
    // alone.
    outputOf("MMFF94 CONFANAL SKIPPROP", "", [&] { EXPECT_EQ(finish(), Status::Ok); });
    EXPECT_EQ(root.read("calls"), "");
}

TEST_F(SearchEnd, TheJobsArchiveGivesWayOnlyToAFinishedFinalJob)
{
    const std::string keywords = "SCONFANAL HF 6-31G*";
    // A method given without POSTJOB runs as one final job, so one answer is enough. Its energy
    // goes into the archive, while finalEnergy keeps the mechanics value.
    outputOf(keywords, "0 -157.3\n", [&] {
        EXPECT_EQ(finish(), Status::Ok);
        EXPECT_NEAR(archivedEnergy(), -157.3 * kcalPerHartree, 1e-6);
        EXPECT_EQ(m().finalEnergy, -5);
    });
    // The second run finds this archive in the same directory, and after its failed job the
    // contents must be unchanged.
    const std::string archive = root.read("archive");
    outputOf(keywords, "7\n", [&] { EXPECT_EQ(finish(), Status::Failed); });
    EXPECT_EQ(root.read("archive"), archive);
}

TEST_F(SearchEnd, AForceFieldPostJobRunsInProcess)
{
    // The three made-up energies favour the gauche form at -5; MMFF94 puts the anti form lowest at
    // about -5.076, so the second conformer is selected. With no calls logged, the force field
    // can't have gone through the driver.
    outputOf("SYBYL SCONFANAL POSTJOB:MMFF94", "", [&] {
        EXPECT_EQ(finish(), Status::Ok);
        EXPECT_THAT(stored("CONF_SELECTED"), ElementsAre(2));
        EXPECT_NEAR(m().finalEnergy, -5.076, 0.002);
        EXPECT_NEAR(archivedEnergy(), m().finalEnergy, 1e-6);
    });
    EXPECT_EQ(root.read("calls"), "");
}

TEST_F(SearchEnd, AWholeSearchGoesOnThroughAForceFieldToAQuantumMethod)
{
    outputOf("SYBYL SCONFANAL POSTJOB:MMFF94,CONFSKEPT~1,POSTJOB:HF/6-31G*", "0 -157.298\n", [&] {
        // Runs a search of its own rather than finishing the prepared list. CONFSKEPT~1 lets one
        // conformer through to HF, so a single answer will do.
        EXPECT_NEAR(job->runForEnergy(), -157.298 * kcalPerHartree, 1e-6);
        const std::vector<double> energies = stored("CONFMULTI_ENERS");
        // Three methods, the search's own included, times two conformers. Entries 2 and 3 are the
        // MMFF94 row, whose gap of 0.78 separates gauche from anti.
        ASSERT_EQ(energies.size(), 3 * 2);
        EXPECT_NEAR(energies[3] - energies[2], 0.78, 0.02);
    });
    EXPECT_THAT(root.read("calls"), testing::StartsWith("Conformer.1 OPT HF 6-31G* "));
    EXPECT_FALSE(root.has("Conformer.1"));
}

TEST_F(SearchEnd, AQuantumPropertyJobLeavesTheMechanicsResult)
{
    PropDict results;
    // The keys come back as QC10_TIME and CDMAN10_WTIME, under names of their own in the job's
    // properties.
    storeArray(results, "QC0_TIME", std::vector{1.5, 2.5}, 2);
    storeArray(results, "CDMAN_WTIME", std::vector{3.5, 4.5}, 2);
    driverLeaves(results);
    // Both answers leave an energy in the archive, so the status alone decides whether T1_ENERGY
    // is a number or the failure text. Either way the call returns Ok, and the job's energy and
    // coordinates stay as they were.
    for (const bool succeeds : {true, false}) {
        outputOf("MMFF94 DOPROP_T1", succeeds ? "0 -0.048\n" : "2 -0.048\n", [&] {
            m().finalEnergy = -5;
            const std::vector<Vec3> start = m().xyz;
            EXPECT_EQ(doSubQMjob(m()), Status::Ok);
            EXPECT_EQ(m().finalEnergy, -5);
            EXPECT_EQ(m().xyz, start);
            if (succeeds) {
                // Kept in hartrees as the driver gave it, unlike the post job energies, which are
                // converted.
                EXPECT_THAT(stored("T1_ENERGY"), ElementsAre(DoubleNear(-0.048, 1e-9)));
                EXPECT_THAT(stored("QC10_TIME"), ElementsAre(1.5, 2.5));
                EXPECT_EQ(propertyNumber(m().propDict, "CDMAN10_WTIME"), 3.5);
            } else {
                EXPECT_EQ(propertyText(m().propDict, "T1_ENERGY"), "T1 Calculation Failed");
            }
        });
    }
    EXPECT_THAT(root.read("voutput"), HasSubstr("--- Output for property job: SOPT T1 "));
}

TEST_F(SearchEnd, T1RefusesWhatItHasNoParametersFor)
{
    // The cases also fix the order of the checks. The second breaks all three rules and reports
    // the charge; the third has iodine too but reports the multiplicity. The atom is thus looked
    // at last.
    const struct {
        int charge, multiplicity;
        const char* reason;
    } cases[] = {
        {0, 1, "Atom 'I' not implemented in T1"},
        {1, 2, "Charge systems not parameterized for T1"},
        {0, 3, "T1 only implemented for singlet systems"},
    };
    const CapturedOutput output;
    for (const auto& [charge, multiplicity, reason] : cases) {
        const Job iodomethane(fromSmiles("CI"), "MMFF94 DOPROP_T1");
        iodomethane->charge = charge;
        iodomethane->multiplicity = multiplicity;
        // A refusal is not an error: the call returns Ok and the reason is stored as text where
        // the energy would be.
        EXPECT_EQ(doSubQMjob(*iodomethane), Status::Ok);
        EXPECT_EQ(propertyText(iodomethane->propDict, "T1_ENERGY"), reason);
    }
}

} // namespace
} // namespace zq::test
