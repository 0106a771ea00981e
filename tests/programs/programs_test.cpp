// The programs are run as a user runs them: from the build tree, with no KORV_ variable set.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "tests/jobfiles/input_text.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

using testing::HasSubstr;

const std::string bin = buildDirectory() + "/bin";

// Gives each test a scratch directory of its own, in which the programs run and the job lives as
// "job". The helpers read the files that a run left there, so they describe the latest run: a test
// that runs several jobs must read one job's results before it starts the next.
class Programs : public testing::Test {
protected:
    ChildResult zqmin(std::vector<std::string> arguments)
    {
        // env -u takes KORV_ROOT out of the environment, so that a setting of the user's cannot
        // lead the program to another installation.
        arguments.insert(arguments.begin(), {"/usr/bin/env", "-u", "KORV_ROOT", bin + "/zqmin"});
        return runProgram(arguments, root.path());
    }

    /// Runs a copy of an example, which must succeed, and answers what it showed.
    std::string runExample(const std::string& name, const std::vector<std::string>& options = {},
                           const std::string& keywordLine = {})
    {
        std::string input = readFile(sourceDirectory() + "/examples/" + name + "/input");
        // Replaces the first line up to its line break, which stays, so the rest of the input
        // keeps its place.
        if (!keywordLine.empty())
            input.replace(0, input.find('\n'), keywordLine);
        root.write("job/input", input);
        std::vector<std::string> arguments = options;
        // The job comes after the options.
        arguments.push_back("job");
        const ChildResult result = zqmin(arguments);
        // EXPECT and not ASSERT, since a fatal check cannot be used in a function that returns a
        // value; the output is still returned after a failure.
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(returnCode(), 0);
        return result.output;
    }

    // The file begins with the number; lastError() below reads the message that follows on the
    // next lines.
    int returnCode() const { return leadingInt(root.read("job/ret_code")).value(); }

    PropDict properties() const
    {
        PropDict dict;
        EXPECT_TRUE(readPropertyArchive(File(root / "job/proparc", "r").get(), dict).understood);
        return dict;
    }

    // Rows count from 1, so row 13 of PROFILE_ENERGIES belongs to the thirteenth step of a
    // profile.
    double property(const char* name, int row = 1) const
    {
        const PropDict dict = properties();
        return propDGetDouble(name, row, 1, 1, &dict);
    }

    /// Answers the energy in the job's archive, whose coordinates replace those of `m`.
    double readArchive(MmMolecule& m) const
    {
        double energy = 0;
        // The coordinates are written through a pointer to the first atom's x, so `m` must already
        // have its atoms, and they must be those of the job. The answer 0 means success.
        EXPECT_EQ(getArchCoords((root / "job/archive").c_str(), m.natoms(), &m.xyz[0].x,
                                m.atomicNumbers.data(), 0, &energy, nullptr),
                  0);
        return energy;
    }

    /// Hands `m` to ko_kod and expects this answer of ExecSubmit.
    void submit(const MmMolecule& m, const std::string& keywords, int answer)
    {
        // A failed ASSERT leaves only submit(), not the test that called it.
        ASSERT_EQ(writeMol(&m, (root / "job").c_str(), nullptr, keywords.c_str(), nullptr, 0), 1);
        // In a child, so that the variable set here does not stay in the test process for later
        // tests, and so that "job" is found relative to the scratch directory.
        expectInChild(
            [&] {
                setenv("KORV_SUBMIT", bin.c_str(), 1);
                EXPECT_EQ(ExecSubmit("job", 0, "2"), answer) << root.read("job/output");
            },
            root.path());
    }

    const TemporaryDirectory root;
};

using Examples = Programs;

/// The number that follows `label` in `text`.
double valueAfter(const std::string& text, const std::string& label)
{
    // Takes the first occurrence. A missing label gives NAN, for which EXPECT_NEAR fails, so
    // callers need no check of their own.
    const std::size_t at = text.find(label);
    return at == std::string::npos ? NAN : std::stod(text.substr(at + label.size()));
}

TEST_F(Examples, TheFinalEnergyLeavesOutTheSolvationThatTheTableAboveItHolds)
{
    const std::string shown = runExample("aspirin");
    EXPECT_THAT(shown, testing::ContainsRegex("Final energy: [-0-9.]+ kJ/mol \\(gas phase\\)\n"
                                              "  Solvation energy: [-0-9.]+ kJ/mol \\(SM50R\\)\n"));
    const double gas = valueAfter(shown, "Final energy:"), solvation = valueAfter(shown, "Solvation energy:");
    // Two printed numbers are added, each with its own rounding, hence twice the tolerance of the
    // next check.
    EXPECT_NEAR(gas + solvation, valueAfter(shown, " Combined "), 2e-4);
    EXPECT_NEAR(solvation, valueAfter(shown, " Solvation "), 1e-4);
}

TEST_F(Examples, AspirinLeavesTheResultsOfTheLibrary)
{
    const std::string shown = runExample("aspirin");
    // What appears on the terminal and what is kept in job/output must be the same text.
    EXPECT_EQ(shown, root.read("job/output"));
    EXPECT_THAT(shown, HasSubstr("Final energy: 79.11"));
    EXPECT_FALSE(properties().empty());

    // Keeps what the library prints in this process out of the test's own output.
    const CapturedOutput quiet;
    // Two molecules from the same input: one is minimized here by the library, the other receives
    // the coordinates that the program archived. Comparing them shows that the program adds
    // nothing of its own to the result.
    const Loaded direct(root.read("job/input")), archived(root.read("job/input"));
    ASSERT_EQ(mechWrapper(&*direct), 0);
    EXPECT_NEAR(readArchive(*archived), direct->finalEnergy, 1e-9);
    for (int atom = 0; atom < direct->natoms(); ++atom)
        EXPECT_LT(distance(archived->xyz[atom], direct->xyz[atom]), 1e-9);
}

TEST_F(Examples, EthanolEnergy)
{
    EXPECT_THAT(runExample("ethanol-energy"), HasSubstr(" kcal/mol (gas phase)\n"));
    EXPECT_THAT(root.read("job/archive"), HasSubstr("NOOPT"));
}

// The zero-point energy is half the sum of the frequencies: (1600 + 3700 + 3800) / 2 = 4550 per
// centimetre, which at about 0.00286 kcal/mol each makes 13.0. The 9 in the archive is three
// coordinates for each of three atoms.
TEST_F(Examples, WaterFrequencies)
{
    runExample("water-frequencies");
    EXPECT_THAT(root.read("job/archive"), HasSubstr("FREQ C2V\n"));
    EXPECT_THAT(root.read("job/archive"), HasSubstr("\nHESSIAN  MMFF94  \n   9\n"));
    // Water's three frequencies, about 1600, 3700 and 3800 per centimetre, give 13.0 kcal/mol.
    EXPECT_NEAR(property("MM_ZPE"), 13.0, 0.2);
}

TEST_F(Examples, HexaneSearch)
{
    runExample("hexane-search");
    EXPECT_GT(property("CONFORMERS_SAVED"), 3);
}

TEST_F(Examples, ButaneProfileWithAndWithoutWorkers)
{
    for (const auto& options : {std::vector<std::string>{}, {"--threads", "3"}}) {
        runExample("butane-profile", options);
        // Compares the last of the 13 steps with the first, which holds with and without worker
        // threads.
        EXPECT_GT(property("PROFILE_ENERGIES", 13), property("PROFILE_ENERGIES", 1));
    }
}

/// The rows of a profile's table, in the order printed.
std::vector<std::string> profileTable(const std::string& shown)
{
    std::vector<std::string> rows;
    std::istringstream lines(shown);
    // sscanf does not count the fields marked with an asterisk, so it answers 1 as soon as the
    // step number is read, even if nothing after it matches. The search for the parenthesis turns
    // away lines that merely begin with a number.
    for (std::string line; std::getline(lines, line);)
        if (int step = 0;
            std::sscanf(line.c_str(), " %d ) %*f %*f", &step) == 1 && line.find(')') != line.npos)
            rows.push_back(line);
    return rows;
}

/// The step numbers and energies of a profile's table, in the order printed.
std::vector<std::pair<int, double>> profileRows(const std::string& shown)
{
    std::vector<std::pair<int, double>> rows;
    // The row is added first so that sscanf can write the energy straight into it, and it is taken
    // away again when the line does not give both numbers.
    for (const std::string& line : profileTable(shown))
        if (int step = 0; std::sscanf(line.c_str(), " %d ) %*f %lf", &step, &rows.emplace_back().second) == 2)
            rows.back().first = step;
        else
            rows.pop_back();
    return rows;
}

TEST_F(Examples, AProfileListsItsStepsInOrderForAnyNumberOfWorkers)
{
    // The example's keywords: SDYNCON PARALLELRUN DEFUNITS=KCAL.
    const std::string serial = runExample("butane-profile", {"--threads", "1"});
    const auto rows = profileRows(serial);
    // Stops here on a wrong count, before the steps are numbered and compared.
    ASSERT_EQ(rows.size(), 13u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].first, static_cast<int>(i) + 1);
    // Compares the rows as text, so the digits printed must be the same too, not just the energies
    // to some tolerance.
    for (const char* workers : {"2", "4"})
        EXPECT_EQ(profileTable(runExample("butane-profile", {"--threads", workers})), profileTable(serial))
            << workers << " workers";
}

TEST_F(Examples, AProfileStepComputesTheJobsOwnEnergyInItsUnit)
{
    // The cut-off changes the energy, so the steps agree with the plain job only if they use the
    // same setting.
    const std::string settings = " DEFUNITS=KCAL CUT_OFF=5";
    const double minimum =
        valueAfter(runExample("butane-profile", {}, "MMFF94 OPT" + settings), "Final energy:");
    const std::string shown = runExample("butane-profile", {}, "MMFF94 SDYNCON PARALLELRUN" + settings);
    EXPECT_THAT(shown, testing::Not(HasSubstr("kJ/mol")));
    ASSERT_FALSE(profileRows(shown).empty());
    // The first step stands at the minimum that the plain optimization finds, so both energies
    // must agree.
    EXPECT_NEAR(profileRows(shown).front().second, minimum, 1e-4);
}

TEST_F(Examples, ASearchWithConformerDirectoriesArchivesTheLowestOfThem)
{
    const std::string shown = runExample("hexane-search", {}, "MMFF94 CONFANAL SKIPPROP");
    // One molecule takes the job's own archive; the other is filled again from each conformer's
    // archive in turn.
    const Loaded hexane(root.read("job/input")), conformer(root.read("job/input"));
    const double archived = readArchive(*hexane);
    double lowest = INFINITY;
    std::vector<Vec3> best;
    // The directories are numbered from 1 without gaps, so the first missing one ends the loop.
    for (int n = 1; root.has("job/Conformer." + std::to_string(n)); ++n) {
        double energy = 0;
        ASSERT_EQ(getArchCoords((root / ("job/Conformer." + std::to_string(n) + "/archive")).c_str(),
                                conformer->natoms(), &conformer->xyz[0].x, conformer->atomicNumbers.data(), 0,
                                &energy, nullptr),
                  0);
        if (energy < lowest) {
            lowest = energy;
            // A copy, because the next turn overwrites the coordinates in `conformer`.
            best = conformer->xyz;
        }
    }
    // Without any conformer the loop above would pass unnoticed, and the comparison of atoms would
    // read past an empty list.
    ASSERT_FALSE(best.empty());
    EXPECT_NEAR(archived, lowest, 1e-9);
    // Archives hold kcal/mol and the job prints kJ/mol by default: a lowest energy of -5 would be
    // shown as -20.92.
    EXPECT_NEAR(valueAfter(shown, "Final energy:"), lowest * 4.184, 1e-4);
    for (int atom = 0; atom < hexane->natoms(); ++atom)
        EXPECT_LT(distance(hexane->xyz[atom], best[atom]), 1e-6);
}

TEST_F(Examples, AProfileWithStepDirectoriesEndsAtItsChosenPoint)
{
    const std::string shown = runExample("butane-profile", {}, "MMFF94 DYNCON DEFUNITS=KCAL");
    const auto rows = profileRows(shown);
    ASSERT_EQ(rows.size(), 13u);
    // min needs at least one row, which the check of the count has made sure of.
    const double lowest = std::ranges::min(rows | std::views::values);
    EXPECT_NEAR(valueAfter(shown, "Final energy:"), lowest, 1e-4);
    const Loaded butane(root.read("job/input"));
    // The archive must hold the chosen point too, not the last step that was run.
    EXPECT_NEAR(readArchive(*butane), lowest, 1e-4);
}

/// The words of a line, with numbers apart so that they can be compared to the digits printed.
std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

/// Whether two printed numbers agree to within two units of the last digit shown, or to 1e-4 of their size:
/// rounding differs between machines and builds, and a minimization's intermediate cycles follow it.
bool agreeAsPrinted(const std::string& expected, const std::string& shown)
{
    // Decides how two words are compared: as text, unless the expected one is a number from its
    // first character to its last.
    char* end = nullptr;
    const double a = std::strtod(expected.c_str(), &end);
    // strtod also accepts words such as "nan" and "inf", so a word without any digit is compared
    // as text.
    if (*end != '\0' || expected.find_first_of("0123456789") == std::string::npos)
        return expected == shown;
    const double b = std::strtod(shown.c_str(), &end);
    if (*end != '\0')
        return false;
    const std::size_t point = expected.find('.');
    // Stops at the first character after the decimals, so the exponent of "1.50e3" is not counted
    // as digits. Without a point, point + 1 wraps to 0 and the result is not used.
    const std::size_t digitsEnd =
        std::min(expected.find_first_not_of("0123456789", point + 1), expected.size());
    const auto decimals = point == std::string::npos ? 0 : digitsEnd - point - 1;
    // "0.4169" has 4 decimals and may differ by 0.0002; "12" has none and may differ by 2. The
    // count is held at 12 so that the allowance does not shrink to nothing for very long numbers.
    const double lastDigits = 2 * std::pow(10.0, -static_cast<double>(std::min<std::size_t>(decimals, 12)));
    // For large numbers the relative part takes over: at 50000.00 it allows 5, where the last
    // digits would allow 0.02.
    return std::abs(a - b) <= std::max(lastDigits, 1e-4 * std::abs(a));
}

/// The times of a run differ from run to run, and the path of a minimization, cycle by cycle, with the
/// rounding of the build; everything else a job prints is checked.
bool isUncheckedLine(const std::string& line)
{
    if (line.find(" CPU Time ") != std::string::npos || line.find(" Wall Time:") != std::string::npos)
        return true;
    const std::vector<std::string> words = wordsOf(line);
    // A whole number, then a second number, then at least one more word. A row of a profile's
    // table is not taken for one, because its second word is the parenthesis, so profiles are
    // still compared.
    const bool isCycleRow = words.size() >= 3 &&
                            words[0].find_first_not_of("0123456789") == std::string::npos &&
                            words[1].find_first_not_of("-.0123456789") == std::string::npos;
    return isCycleRow;
}

/// Compares what a job printed with the output kept beside the tests, line by line. With ZQ_UPDATE_GOLDEN set
/// it rewrites the kept output instead.
void expectGoldenOutput(const std::string& name, const std::string& shown)
{
    const std::string path = sourceDirectory() + "/tests/programs/golden/" + name + ".out";
    // Returns without comparing, so a run with this variable set says nothing about the output.
    if (std::getenv("ZQ_UPDATE_GOLDEN")) {
        std::ofstream(path) << shown;
        return;
    }
    std::istringstream expectedLines(readFile(path)), shownLines(shown);
    std::string expected, line;
    for (int number = 1; std::getline(expectedLines, expected); ++number) {
        // Each kept line uses up one shown line, also when it is skipped below. The number of
        // lines must therefore agree even where their content is free.
        ASSERT_TRUE(std::getline(shownLines, line)) << name << ": ends before line " << number;
        if (isUncheckedLine(expected))
            continue;
        const std::vector<std::string> want = wordsOf(expected), got = wordsOf(line);
        // The sizes are compared first, so a word too many or too few is a difference whatever the
        // others say.
        const bool same = want.size() == got.size() && std::ranges::equal(want, got, [](auto& a, auto& b) {
                              return agreeAsPrinted(a, b);
                          });
        // Stops at the first difference, since after a line too many or too few all the others
        // would differ as well.
        ASSERT_TRUE(same) << name << " line " << number << ":\n  kept:  " << expected
                          << "\n  shown: " << line;
    }
    EXPECT_FALSE(std::getline(shownLines, line)) << name << ": goes on with " << line;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Lifts the lower bound on the printed time in the golden test below.
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

/// The wall time that a job printed last, in seconds: "  Mechanics Wall Time:       1:02.5" and the like.
double printedWallTime(const std::string& shown)
{
    // The last occurrence, as a job may print the time more than once. Without any the answer is
    // NAN, for which both comparisons in the golden test fail.
    const std::size_t at = shown.rfind("Wall Time:");
    if (at == std::string::npos)
        return NAN;
    // 10 is the length of "Wall Time:"; the text that is left ends at the line break.
    std::istringstream text(shown.substr(at + 10, shown.find('\n', at) - at - 10));
    double seconds = 0;
    // Each colon moves what was read so far up by a factor of 60: "1:02.5" gives 1, then 60 * 1 +
    // 2.5 = 62.5.
    for (std::string part; std::getline(text, part, ':');)
        seconds = 60 * seconds + std::atof(part.c_str());
    return seconds;
}

class GoldenOutput : public Programs, public testing::WithParamInterface<const char*> {};

// Two units of the last digit shown, whether or not the number ends the word, else 1e-4 of its size.
TEST(PrintedNumbers, AgreeToTwoUnitsOfTheirLastDigit)
{
    const struct {
        const char *kept, *shown;
        bool agree;
    } cases[] = {{"0.4169", "0.4168", true},    {"0.4169", "0.4172", false}, {"0.0012", "0.0013", true},
                 {"0.0012", "0.0015", false},   {"12", "13", true},          {"12", "15", false},
                 {"-1.8862", "-1.8865", false}, {"Debye", "Debye", true}};
    for (const auto& [kept, shown, agree] : cases)
        EXPECT_EQ(agreeAsPrinted(kept, shown), agree) << kept << " and " << shown;
}

TEST_P(GoldenOutput, EachExamplePrintsWhatItDidAndTheTimeThatPassed)
{
    // Taken before the child is started, so the measured span contains the whole run, including
    // the copying of the example.
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = runExample(GetParam());
    const double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A difference in the text leaves only this helper, so the times are checked in any case.
    expectGoldenOutput(GetParam(), shown);
    // The program's clock runs within the measured span, so it cannot show more than that, apart
    // from rounding.
    EXPECT_LE(printedWallTime(shown), measured + 0.1);
    // The clock starts once the program is loaded, a little after the child was started. Under the sanitizers
    // loading takes longer and the leak check runs after the last line, both outside the program's clock.
    if (!sanitizedBuild) {
        // A run measured at 2 seconds must show at least 2 - 0.1 - 0.5 = 1.4.
        EXPECT_GE(printedWallTime(shown), measured - 0.1 - 0.25 * measured);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenOutput,
                         testing::Values("aspirin", "ethanol-energy", "water-frequencies", "hexane-search",
                                         "butane-profile", "water-box"),
                         [](const auto& example) {
                             std::string name = example.param;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "water-box" becomes waterbox.
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(Examples, WaterBox)
{
    runExample("water-box");
    EXPECT_NE(property("DYN_FINAL_ENERGY"), 0);
}

TEST_F(Examples, TheHostInC)
{
    const ChildResult result = runProgram({buildDirectory() + "/examples/c_host"}, root.path());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.output, HasSubstr("energy 0.0000 kcal/mol\nO "));
}

TEST_F(Programs, TheCommandLine)
{
    // Named "other" and not "input", so the plain "job" finds nothing to open, while "job/other"
    // and "-i other" reach the same file.
    root.write("job/other", ethanolFile("MMFF94 SOPT NO_ARCHIVE"));
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"--help"}, 0, "Usage: zqmin"},
        {{"--version"}, 0, "zqmin 1."},
        {{}, 1, "no job given"},
        {{"nowhere"}, 1, "no such job: nowhere"},
        {{"--threads", "x", "job"}, 1, "--threads needs a number"},
        {{"job", "more"}, 1, "Unknown argument 'more'"},
        {{"job"}, 1, "Cannot open input"},
        {{"job/other", "--threads", "2"}, 0, "Final energy"},
        {{"job/", "-i", "other"}, 0, "Final energy"},
    };
    for (const auto& c : cases) {
        const ChildResult result = zqmin(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status) << result.output;
        EXPECT_THAT(result.output, HasSubstr(c.message));
    }
    // NO_ARCHIVE holds for both runs that succeed, and no return code is left in the directory
    // where the program was started.
    EXPECT_FALSE(root.has("ret_code") || root.has("job/archive"));
}

TEST_F(Programs, FindTheirParametersThroughALinkOnThePath)
{
    root.write("job/input", ethanolFile("MMFF94 SOPT"));
    ASSERT_EQ(symlink((bin + "/zqmin").c_str(), (root / "linked").c_str()), 0);
    // PATH holds nothing but the scratch directory, so the program is started by the bare name
    // "linked". To find its parameters it has to look that name up on the path and then follow the
    // link to the build tree.
    EXPECT_EQ(
        runProgram({"/usr/bin/env", "-u", "KORV_ROOT", "PATH=" + root.path(), "linked", "."}, root / "job")
            .exitStatus,
        0);
}

TEST_F(Programs, AFailedJobSaysWhyAndKeepsTheOldArchive)
{
    root.write("job/archive", "old");
    const struct {
        // Passed as KORV_ROOT. The scratch directory has no parameters in it, which is how the
        // last case makes the program fail.
        std::string input, installation;
        const char* message;
    } cases[] = {
        {"", buildDirectory(), "Nothing to read"},
        {ethanolFile("OPT NOSUCHWORD"), buildDirectory(), "NOSUCHWORD"},
        {ethanolFile("OPT B3LYP 6-31G*"), buildDirectory(), "'B3LYP 6-31G*' is a quantum-chemistry method"},
        {ethanolFile("OPT MMFF94"), root.path(), "Unable to find"},
    };
    for (const auto& c : cases) {
        root.write("job/input", c.input);
        const ChildResult result =
            runProgram({"/usr/bin/env", "KORV_ROOT=" + c.installation, bin + "/zqmin", "job"}, root.path());
        EXPECT_GT(result.exitStatus, 0) << result.output;
        // The file and the exit status must tell the same number, so a caller may use either.
        EXPECT_EQ(returnCode(), result.exitStatus);
        EXPECT_THAT(result.output, HasSubstr(c.message));
        // The short text "old" is no archive at all, so it shows that the file was not rewritten
        // in any form.
        EXPECT_EQ(root.read("job/archive"), "old");
    }
}

TEST_F(Programs, TerminationIsRecorded)
{
    // A job large enough to be still running when the signal arrives.
    root.write("job/input", written(*Job(waterBox(8)), "MMFF94 OPT NOSYMTRY"));
    const ChildResult result = runInChild(
        [&] {
            // A second process, so that the lambda can watch the job while it runs and signal it.
            const pid_t job = fork();
            if (job == 0)
                _exit(execl((bin + "/zqmin").c_str(), "zqmin", "job", nullptr));
            // Waits until the output shows a first cycle, so that the signal meets a job at work.
            // waitpid with WNOHANG answers 0 while the job runs; if it has ended, the check fails
            // and leaves the loop, which would otherwise never stop.
            while (!(root.has("job/output") && root.read("job/output").find("Cycle") != std::string::npos))
                ASSERT_EQ(waitpid(job, nullptr, WNOHANG), 0);
            kill(job, SIGTERM);
            // Waits for the end, so that the return code is on disk before the test reads it.
            waitpid(job, nullptr, 0);
        },
        root.path());
    EXPECT_EQ(returnCode(), 12345) << result.output;
    EXPECT_FALSE(root.has("job/archive"));
}

/// The results of an earlier job, which a job that fails must leave as they are.
class EarlierResults : public Programs {
protected:
    static constexpr std::string_view archive = "an earlier archive\n";
    static constexpr std::string_view properties =
        " Korvane Properties Archive 132\n    \nPROP VALUE  EARLIER = 1.0\n";

    void SetUp() override { leaveEarlierResults(root.path()); }

    // Takes the directory as an argument because the full-disk test keeps its job on another file
    // system. Tests that run several jobs call it again before each one, as a run may add lines to
    // proparc.
    static void leaveEarlierResults(const std::string& base)
    {
        writeFile(base + "/job/archive", archive);
        writeFile(base + "/job/proparc", properties);
    }

    /// The lines that the exit path appends, from the job's return-code file.
    std::string lastError(const std::string& base) const
    {
        const std::string returned = readFile(base + "/job/ret_code");
        // The message is all that follows the first line, less its closing line break. A
        // return-code file of 17 and "No atoms" gives LASTERROR_RC = 17 and LASTERROR = "No
        // atoms".
        const std::string message = returned.substr(returned.find('\n') + 1);
        return "PROP VALUE  LASTERROR_RC = " + std::to_string(returnCode()) + "\nPROP STRING LASTERROR = \"" +
               message.substr(0, message.size() - 1) + "\"\n";
    }

    ChildResult runFrom(const std::string& base, const std::string& input)
    {
        writeFile(base + "/job/input", input);
        return runProgram({"/usr/bin/env", "-u", "KORV_ROOT", bin + "/zqmin", "job"}, base);
    }
};

/// Moves the first atom, which both ethanol and the butane example have at the origin, very far away.
std::string farAway(const std::string& input)
{
    std::string moved = input;
    // The two texts are the same atom in the two formats. Only the first 0.000 after the match,
    // the x coordinate, is replaced, and "1e300" has the same five characters, so the columns do
    // not shift. An input with neither text comes back unchanged.
    for (const char* origin : {"6   0.000  0.000  0.000", "C    0.000    0.000    0.000"})
        if (const std::size_t at = moved.find(origin); at != std::string::npos)
            return moved.replace(moved.find("0.000", at), 5, "1e300");
    return moved;
}

std::string profileExample()
{
    return readFile(sourceDirectory() + "/examples/butane-profile/input");
}

// Keyword lines of different kinds of job, shared by the test of failing jobs and the test of the
// full disk.
const char* const jobKinds[] = {
    "MMFF94 SOPT",
    "MMFF94 OPT",
    "MMFF94 OPT FREQ MMTHERMO",
    "MMFF94 SCONFANAL SEARCHMETHOD=SYSTEMATIC SAVEINPROPARC",
    "MMFF94 SCONFANAL SEARCHMETHOD=MC MCCONFS=20 RAND_SEED=7",
    "MMFF94 DYNAMICS NVE SIM_TIME=0.01",
};

TEST_F(EarlierResults, StayWhenAJobOfAnyKindFails)
{
    std::vector<std::string> inputs;
    for (const char* kind : jobKinds)
        inputs.push_back(farAway(ethanolFile(kind)));
    inputs.push_back(farAway(profileExample()));
    // Post-jobs that the back end refuses, after the search has archived its best conformer so far.
    inputs.push_back(ethanolFile("MMFF94 SCONFANAL FLEXT1"));
    inputs.push_back(ethanolFile("MMFF94 SCONFANAL MULTISTEPSEARCH HF 6-31G*"));
    // Typing fails before any of the job has run.
    const std::string aspirin = readFile(sourceDirectory() + "/examples/aspirin/input");
    // Only the keyword line changes; the substring begins with the line break, so the molecule
    // follows as it was.
    inputs.push_back("AMBER OPT" + aspirin.substr(aspirin.find('\n')));

    for (const std::string& input : inputs) {
        // The run before has added its error lines to proparc, so both files are laid down anew.
        leaveEarlierResults(root.path());
        const ChildResult result = runFrom(root.path(), input);
        const std::string job = input.substr(0, input.find('\n'));
        EXPECT_GT(result.exitStatus, 0) << job << result.output;
        EXPECT_EQ(root.read("job/archive"), archive) << job;
        // The earlier text must stand unchanged in front, followed by exactly the two lines about
        // the error.
        EXPECT_EQ(root.read("job/proparc"), std::string(properties) + lastError(root.path())) << job;
        // No extra copy of the archive may stay behind in the job's directory.
        EXPECT_FALSE(root.has("job/archive.earlier")) << job;
    }
}

TEST_F(EarlierResults, ASearchThatFailsLeavesNoArchiveWhereThereWasNone)
{
    // SetUp has left an archive, which this case must do without.
    std::remove((root / "job/archive").c_str());
    EXPECT_EQ(runFrom(root.path(), ethanolFile("MMFF94 SCONFANAL FLEXT1")).exitStatus,
              17); // its first post-job could not be run
    // The search wrote an archive before its post-job failed. With no earlier one to go back to,
    // that archive has to disappear.
    EXPECT_FALSE(root.has("job/archive"));
}

/// A small file system of its own, which the test fills.
class SmallDisk {
public:
    // Mounting takes rights that a test run may lack; the failure is only noted, and the test that
    // uses the disk is skipped. The size of 1 MB lets fill() finish quickly.
    SmallDisk() : mounted_(mount("tmpfs", place_.path().c_str(), "tmpfs", 0, "size=1m") == 0) {}
    ~SmallDisk()
    {
        if (mounted_)
            umount2(place_.path().c_str(), MNT_DETACH);
    }
    // A copy would unmount the same place a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return place_.path(); }

    /// Writes until no more will go.
    void fill() const
    {
        const std::string block(4096, 'x');
        File file(place_ / "filler", "w");
        // fflush after each block makes the lack of room show at once; otherwise a block could sit
        // in the buffer and count as written.
        while (std::fwrite(block.data(), 1, block.size(), file.get()) == block.size() &&
               std::fflush(file.get()) == 0)
            ;
        // The result is dropped on purpose, as closing may fail on a disk that is full.
        static_cast<void>(file.close());
    }
    void empty() const { std::remove((place_ / "filler").c_str()); }

private:
    // Declared before mounted_, since members are initialized in this order and the mount needs
    // the directory.
    TemporaryDirectory place_;
    bool mounted_;
};

TEST_F(EarlierResults, StayOnAFullDisk)
{
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a file system here";
    std::vector<std::string> inputs;
    for (const char* kind : jobKinds)
        inputs.push_back(ethanolFile(kind));
    // Its steps are sub-jobs, which fail first.
    inputs.push_back(profileExample());
    for (const std::string& input : inputs) {
        const std::string job = input.substr(0, input.find('\n'));
        // The earlier results and the input are written while there is room, and the disk is
        // filled only then, so the job itself is the first to run short.
        leaveEarlierResults(disk.path());
        writeFile(disk.path() + "/job/input", input);
        disk.fill();
        const ChildResult result =
            runProgram({"/usr/bin/env", "-u", "KORV_ROOT", bin + "/zqmin", "job"}, disk.path());
        // Makes room again for the files of the next turn.
        disk.empty();
        EXPECT_GT(result.exitStatus, 0) << job << result.output;
        // Profiles are left out: their steps fail first, so their output need not hold this
        // message.
        if (input.starts_with("MMFF94 ") && !input.starts_with("MMFF94 SDYNCON")) {
            EXPECT_THAT(result.output, HasSubstr("Cannot write the")) << job;
        }
        EXPECT_EQ(readFile(disk.path() + "/job/archive"), archive) << job;
        // The appended lines need room too, and may be missing.
        const std::string left = readFile(disk.path() + "/job/proparc");
        // Either nothing was appended or the addition begins with the whole label of its first
        // line; what follows may be cut short.
        EXPECT_TRUE(left == properties ||
                    left.starts_with(std::string(properties) + "PROP VALUE  LASTERROR_RC = "))
            << job << left;
        EXPECT_FALSE(pathExists((disk.path() + "/job/archive.earlier").c_str())) << job;
    }
}

TEST_F(EarlierResults, LinksAreReplacedAndTheirTargetsLeftAlone)
{
    const auto isLink = [&](const char* name) {
        struct stat status {};
        // lstat looks at the link itself, where stat would follow it and report the target.
        return lstat((root / "job/" + name).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    };
    const std::string input = ethanolFile("MMFF94 SOPT");
    const struct {
        std::string input;
        bool succeeds;
    } cases[] = {
        {input, true},
        {farAway(input), false},
        // The search writes its best conformer so far, and puts the link back when it fails.
        {ethanolFile("MMFF94 SCONFANAL FLEXT1"), false},
    };
    for (const auto& c : cases) {
        for (const char* name : {"archive", "proparc"}) {
            // Written again for each case, so that a change made by the case before cannot hide or
            // cause a failure.
            root.write(std::string("outside/") + name, "not to be touched\n");
            // Takes away whatever the last case left, a link or a real file, since symlink fails
            // if the name exists.
            std::remove((root / "job/" + name).c_str());
            // The target is relative to the directory that holds the link, so "../outside/" leads
            // from job to its neighbour.
            ASSERT_EQ(symlink((std::string("../outside/") + name).c_str(), (root / "job/" + name).c_str()),
                      0);
        }
        const std::string job = c.input.substr(0, c.input.find('\n'));
        EXPECT_EQ(runFrom(root.path(), c.input).exitStatus == 0, c.succeeds) << job;
        for (const char* name : {"archive", "proparc"})
            EXPECT_EQ(root.read(std::string("outside/") + name), "not to be touched\n") << job << name;
        // proparc becomes a file of its own in both outcomes, since a failed job also writes to
        // it.
        EXPECT_FALSE(isLink("proparc")) << job;
        // The archive is replaced only by a job that succeeds; after a failure the link must be
        // there again.
        EXPECT_EQ(isLink("archive"), !c.succeeds) << job;
        // After a failure the new proparc holds what was read through the link, with the error
        // lines after it, while the target keeps its old text.
        if (c.succeeds)
            EXPECT_THAT(root.read("job/archive"), HasSubstr("\nGEOMETRY\n"));
        else
            EXPECT_EQ(root.read("job/proparc"), "not to be touched\n" + lastError(root.path())) << job;
    }
}

using SubJobs = Programs;

TEST_F(SubJobs, RunInTheForceFieldThatTheParentDisplays)
{
    const CapturedOutput quiet;
    const TestMolecule amide = fromSmiles("CC(=O)N").displaced(0.1);
    // Variants of the force field, one given as two words and one as a setting with a value, since
    // each has to survive the way through the display name.
    for (const char* keyword : {"MMFF94", "MMFF94S", "MMFFAQ", "MMFF94 MMFFLIN", "MMFFUB=2"}) {
        Job parent(amide, keyword + std::string(" SOPT"));
        const double expected = parent.runForEnergy();
        // The parent's own result is cleared before the molecule is handed over, so the energy
        // compared below has to come from the sub-job.
        parent->finalEnergy = 0;
        // The sub-job's keywords are built from the name that the parent displays, not from the
        // keyword it was given. If the name stood for another variant, the energies would differ.
        submit(*parent, parent->ffDisplayName + " SOPT NMR NO_ARCHIVE NO_PROPARC", 0);
        EXPECT_NEAR(readArchive(*parent), expected, 1e-5) << keyword;
        // The sub-job leaves neither a property archive nor a return code in the directory it was
        // started from.
        EXPECT_FALSE(root.has("job/proparc") || root.has("ret_code"));
    }
}

TEST_F(SubJobs, AnUnconvergedOneStillRewritesTheArchive)
{
    Job parent(fromSmiles("CCCO").displaced(0.2));
    // Two cycles are too few for the displaced molecule, so the answer is the one for a run that
    // did not converge, which differs from a failure: the archive is still written.
    submit(*parent, "MMFF94 OPT OPTCYCLE=2", SUB_JOB_NOT_CONVERGED);
    EXPECT_NE(readArchive(*parent), 0);
}

TEST_F(SubJobs, QuantumChemistryIsRefused)
{
    // The refusal reaches the caller as a failed sub-job, and the reason is found in the job's
    // output.
    submit(*Job(fromSmiles("O")), "OPT HF 6-31G*", SUB_JOB_FAILED);
    EXPECT_THAT(root.read("job/output"), HasSubstr("quantum-chemistry method"));
}

} // namespace
} // namespace zq::test
