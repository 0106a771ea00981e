/*
 * Checks get_subp, which picks the engine for a job and writes the keywords of a calculation to
 * run before it, and getTasksU, which lists the steps of a whole job. subJobOf and Tasks::list
 * wrap their long argument lists, own the output buffers and turn the results into strings. Most
 * tests then walk a table whose rows give only the arguments that matter. One test passes the
 * mechanics lines on to setMmKeys, so that what one function writes is known to be accepted by the
 * other.
 */
#include <zqmin/molecule.h>
#include <zqmin/planner.h>

#include "tests/planner/planned_job.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

struct SubJob {
    int kind = 0, engine = 0, backEnd = 0;
    std::string line;
};

// backEnd comes in by value and get_subp changes this copy through its address, so the result
// holds the new back end and the caller's own value stays as it was.
SubJob subJobOf(const char* line, int backEnd = 4, int mode = 0, const AtomRowCounts* rows = nullptr)
{
    std::vector<char> text(ZQ_SUB_JOB_LINE_SIZE);
    int engine = 0;
    const int kind =
        get_subp(&line, 1, nullptr, nullptr, mode, 0, 0, rows, 0, &backEnd, text.data(), &engine);
    return {kind, engine, backEnd, singleSpaced(text.data())};
}

TEST(SubJobs, EngineAndBackEnd)
{
    // The back end asked for and the words decide together: "OPT HF 3-21G" keeps engine 4 with
    // back end 4, but asked with 5 it gets engine 20 and back end 4. Adding KORVANE turns that
    // second case into engine 4 with back end 0.
    const struct {
        const char* line;
        int backEnd, engine, newBackEnd;
    } cases[] = {{"OPT HF 3-21G", 4, 4, 4},
                 {"OPT HF 3-21G", 5, 20, 4},
                 {"OPT HF 3-21G KORVANE", 5, 4, 0},
                 {"OPT B3LYP", 0, 20, 4},
                 {"B3LYP KORVANE", 4, 10, 0},
                 {"MP2 KORVANE", 5, 20, 4},
                 {"DFT", 0, 10, 0},
                 {"DFT", 5, 20, 4},
                 {"ROHF", 0, 20, 4},
                 {"SOPT B3LYP PSGVB", 5, 15, 3},
                 {"HF G94", 4, 6, 2},
                 {"G:HF", 4, 6, 2},
                 {"H:HF", 5, 4, 0},
                 {"TSOPT PM3", 5, 1, 5},
                 {"SYBYL MM2", 4, 3, 4},
                 {"MMFF HF", 4, 2, 4},
                 {"C dyncon am1", 4, 5, 4},
                 {"SCONFANAL HF", 4, 51, 4},
                 {"ALIGN", 4, 16, 4},
                 {"DYNAMICS MMFF", 4, 2, 4}};
    for (const auto& row : cases) {
        const SubJob job = subJobOf(row.line, row.backEnd, 2);
        EXPECT_EQ(job.kind, 0);
        EXPECT_EQ(job.engine, row.engine) << row.line;
        EXPECT_EQ(job.backEnd, row.newBackEnd) << row.line;
    }
}

TEST(SubJobs, Lines)
{
    // An empty string means that no calculation comes first. TSOPT PM3 has none, while TSOPT BP
    // gets a PM3 frequency run that takes over NOSYMTRY and MAXCYCLE=9.
    const std::pair<const char*, const char*> cases[] = {
        {"TSOPT PM3", ""},
        {"OPT BP RESTART", ""},
        {"OPT BP HESS=UNIT", ""},
        {"SOPT BP HESS=AM1", ""},
        {"OPTX OPT BP", ""},
        {"SOPT HF GUESS=CORE", ""},
        {"TSOPT BP NOSYMTRY MAXCYCLE=9", "PM3 DFUNCTION NOSYMTRY MAXCYCLE=9 FREQ PRINTLEV=0"},
        {"SOPT BP IRC HESS=HF,3-21G", "HF 3-21G FREQ PRINTLEV=0"},
        {"OPT G3(MP2) GX=TRANS", "PM3 DFUNCTION FREQ PRINTLEV=0"},
        {"SOPT BP PREOPT=RM1 OPTCYCLE=5 FINDBEST=MMFF", "AM1 OPTCYCLE=5 OPT FINDBEST=MMFF PRINTLEV=0"},
        {"TSOPT BP PREOPT=*,6-31G(D,P),(PREOPT~AM1,X)", "BP TSOPT PRINTLEV=0 6-31G(D,P) PREOPT=AM1,X"},
        {"OPT BP PREOPT=AM1 HESS=PM3", "PM3 DFUNCTION FREQ PREOPT=AM1 PRINTLEV=0"},
        {"SOPT BP FINDBEST=SYBYL MAXCYCLE=9", "SCONFANAL SYBYL NO_PROPARC OPT FREQ PRINTLEV=0"},
        {"SOPT HF PRINTLEV=2 PRINTCOORDS SAVEFILES",
         "SOPT PM3 DFUNCTION GUESSONLY SAVEFILES PRINTLEV=1 PRINTCOORDS"},
        {"SOPT HF GUESS=3-21G,A,B", "SOPT 3-21G GUESS=PM3 A B PRINTLEV=0"}};
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(subJobOf(line).line, expected) << line;

    // One atom counted in the fourth place and one in the sixth are enough to add LN2GD=15 and
    // IGNORE_WARN to the line.
    const AtomRowCounts iodine = {0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(subJobOf("TSOPT BP", 4, 0, &iodine).line, "PM3 DFUNCTION LN2GD=15 IGNORE_WARN FREQ PRINTLEV=0");
    // A word of 5000 characters arrives cut to 510.
    EXPECT_EQ(subJobOf(("BP PREOPT=" + std::string(5000, 'X')).c_str()).line, std::string(510, 'X'));
}

TEST(SubJobs, MechanicsLinesAreValidKeywords)
{
    for (const std::string prestep :
         {"PREOPT=MMFF", "PREOPT=SYBYL", "FINDBEST=MMFF", "FINDBEST=SYBYL", "HESS=SYBYL", ""})
        for (const std::string task :
             {"OPT BP ", "OPT BP NOSYMTRY CONSTRAIN PARTIAL OPTCYCLE=5 SAVEFILES PRINTLEV=2 PRINTCOORDS "}) {
            const std::string line = subJobOf((task + prestep).c_str()).line;
            // With an empty line the check below would say nothing about the keywords.
            EXPECT_FALSE(line.empty());
            // Each line gets a new molecule, so that no keyword stays set from the line before.
            MmMolecule* molecule = createMmMolecule(3, 0, "", nullptr);
            ASSERT_NE(molecule, nullptr);
            EXPECT_EQ(setMmKeys(molecule, line.c_str()), 0) << line;
            freeMmMolecule(molecule);
        }
}

// The arguments of getTasksU that the tests vary. A row may stop after the members it needs:
// {{"OPT MMFF"}, "", 0} sets rerun to 0 and leaves the weight at 18 and graphics at 0.
struct Tasks {
    std::vector<const char*> lines;
    const char* properties = "";
    // With 0, OPT MMFF lists only prop, unless EXECUTE=RERUN brings mech back.
    int rerun = 1;
    // The semiP step depends on it: 601 goes without, and MAXPROPWEIGHT=700 or NO brings the step
    // back.
    double weight = 18;
    int graphics = 0;

    struct Result {
        std::string listing, jobList, names;
        int steps, chain, archives;
    };

    Result list() const
    {
        // The vectors start as zeros, so a text that is not written reads as empty.
        std::vector<char> listing(ZQ_TASK_LIST_SIZE), jobList(ZQ_TASK_LIST_SIZE), names(ZQ_TASK_LIST_SIZE);
        int steps = 0, chain = 0, archives = 0;
        getTasksU(lines.data(), static_cast<int>(lines.size()), "", properties, nullptr, rerun, weight, 1, 0,
                  0, 0, graphics, nullptr, 0, 0, 4, listing.data(), jobList.data(), names.data(), &steps,
                  &chain, &archives, nullptr);
        return {listing.data(), jobList.data(), names.data(), steps, chain, archives};
    }
};

TEST(TaskList, Steps)
{
    // Each name has a space after it, also the last.
    const std::pair<Tasks, const char*> cases[] = {
        {{{"OPT MMFF"}, "", 0}, "prop "},
        {{{"OPT MMFF EXECUTE=RERUN"}, "", 0}, "mech prop "},
        {{{"OPT MMFF"}, "POSTSOLVENT=SM5OR"}, "mech prop "},
        {{{"SOPT BP"}, "POSTSOLVENT=SM5OR"}, "qchem mechP prop "},
        {{{"SOPT BP"}, "postsolvent=none dipole"}, "qchem prop "},
        {{{"SOPT BP"}, "POSTSOLVENT=SM8"}, "qchem qchem prop "},
        {{{"SOPT BP"}, "NOSOLVENT DOQSAR DOT1PROP LOGP=MMFF94"}, "qchem mechP qsargr xtraP prop "},
        {{{"SOPT BP"}, "", 1, 601}, "qchem prop "},
        {{{"SOPT BP"}, "MAXPROPWEIGHT=700", 1, 601}, "qchem semiP prop "},
        {{{"SOPT BP"}, "MAXPROPWEIGHT=NO", 1, 1e6}, "qchem semiP prop "},
        {{{"SOPT BP KORVANE SOLVENT=W"}, "DIPOLE", 0}, "dftP prop "},
        {{{"OPT HF GUESS=3-21G NMR SKIPPROP"}}, "mech semig ab ab qchem "},
        {{{"ALIGN"}, "", 1, 18, 1}, "align "}};
    for (const auto& [tasks, names] : cases)
        EXPECT_EQ(tasks.list().names, names) << tasks.lines[0] << " with " << tasks.properties;
}

TEST(TaskList, TextAndCounts)
{
    const Tasks::Result result = Tasks{{"sopt bp PREOPT=AM1 UVVIS", "C t='a  b' freq"}, "", 1, 18, 1}.list();
    // Both input lines make up one job. The two qchem runs keep a word's column free where only
    // the other has it: FREQ is in the first, UVVIS in the second. The quoted text keeps its case
    // and its two spaces, while t becomes T. The prop and graph entries show the input as typed.
    EXPECT_EQ(result.jobList,
              "<  mech>   MMFF94 EXTEND #NO_PROPARC NO_NEG_HESS POSTSOLVENT=NONE FREQ SECOND PRINTLEV=0\n"
              "<  semi>   AM1 OPT PRINTLEV=0 \n"
              "< qchem>  SOPT BP PREOPT=AM1       T='a  b' FREQ \n"
              "< qchem>  SOPT BP PREOPT=AM1 UVVIS T='a  b'      \n"
              "< semiP>  AM1 ONLYPROPIN\n"
              "<  prop> sopt bp PREOPT=AM1 UVVIS\n ......  C t='a  b' freq\n"
              "< graph> sopt bp PREOPT=AM1 UVVIS\n ......  C t='a  b' freq\n");
    EXPECT_EQ(result.listing, "SOPT BP  | PROP | GRAPH");
    // Seven entries, although prop and graph take two lines each.
    EXPECT_EQ(result.steps, 7);
    EXPECT_EQ(result.chain, 3);
    EXPECT_EQ(result.archives, 5);
}

TEST(TaskList, LongListsAreCutToTheBuffer)
{
    const std::string line = "MMFF " + std::string(5000, 'X');
    // The list is cut, not dropped: it fills the buffer up to the place of the terminator.
    EXPECT_EQ(Tasks{{line.c_str()}}.list().jobList.size(), ZQ_TASK_LIST_SIZE - 1u);
}

} // namespace
} // namespace zq::test
