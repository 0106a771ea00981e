/*
 * Checks the script that CmdList7 writes for a job and the state it returns, and that
 * cleanupKeywords splits a keyword line the way the planner reports it. A test fills in a Job,
 * calls plan() and gets a PlannedJob; it then compares either the raw script or what outline(),
 * entries() and keywordsOf() read back from it. Reading back is itself a check, since entries()
 * fails the test at a line it does not know. The tests share no state, so a Job names only what
 * differs from a first, plain calculation on water.
 */
#include "planner/keyword_line.hpp"
#include "tests/planner/planned_job.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zq::test {
namespace {

constexpr const char* b3lyp = "OPT B3LYP 6-31G*";

// Cuts off the comment block that opens a script, through its last line, the one with "# QSAR2".
// Without that line both searches give npos, npos + 1 wraps to 0 and the whole script comes back,
// so the comparison fails with everything in view.
std::string afterReport(const std::string& script)
{
    return script.substr(script.find('\n', script.find("# QSAR2")) + 1);
}

TEST(JobPlanner, FreshMechanicsJobInFull)
{
    std::string script = Job{.keywords = "mmff opt"}.plan().script;
    // The amount of memory depends on the machine, so its line is taken out before the exact
    // comparison. The length runs from the label through the 4 characters of " Mb\n"; without the
    // label, erase throws std::out_of_range.
    const std::size_t memory = script.find("# Avail RAM: ");
    script.erase(memory, script.find(" Mb\n", memory) + 4 - memory);
    // Spaces count here, also those before a line end. The atoms line follows from the water in
    // Job: 3 atoms and a weight of 18.0. The [3] at the end is the state that plan() returns for
    // such a job.
    EXPECT_EQ(script, "# Verbose Mode: 1 \n"
                      "# rootKeys: 'OPT' 'MMFF' '' '' ''\n"
                      "# Task    :   OPT 'Equilibrium Geometry'\n"
                      "# Method  :  MMFF 'Molecular Mechanics'\n"
                      "# Basis   : \n# PreStep :   (2)\n# PreStep :   (1)\n"
                      "# new Keys: 'mmff opt'\n# old Keys: ''\n#         : 'Base Keywords Differ'\n"
                      "# new Prop: ''\n# old Prop: ''\n# hessian : '' (0)\n# wavefn  : '' (0)\n"
                      "# charge/m:  (0 1) (0 1)\n# IRS     :    0  [0 0 n=0]\n# Graphic :  0\n"
                      "# Atoms   :  3 (2,1,0,0)   18.0\n"
                      "# Method  :  MMFF (1)\n# ..Local?:  0 0\n# ..Dense?:  0 0\n"
                      "# Localize Button : 'NO'\n# Density  Button : '?'\n"
                      "# UV  Button : 'NOT POSSIBLE'\n# NMR Button : 'NOT POSSIBLE'\n"
                      "# RAMAN      : 'NOT POSSIBLE'\n# QSAR2      : 'NOT POSSIBLE'\n"
                      "RunInitializeJob\n  OPT MMFF \nEndStep\nCopyArchiveToPreviousArchive\n"
                      "RunMechanics\n  OPT MMFF \nEndStep\n"
                      "RunProperty\n OPT MMFF \nEndStep\n"
                      "CopyArchiveToPreviousArchive\nRunPruneArchive\n OPT MMFF \nEndStep\n"
                      "# Molecule Mode: 'Pending' [3]\n");
}

TEST(JobPlanner, QuantumOptimizationStartsFromAMechanicsHessian)
{
    // PRUNEARCHIVE=no takes away the RunPruneArchive step and the archive copy before it, which
    // follow RunProperty in the full script above. The mechanics step asks for FREQ, and its
    // archive is marked incomplete and copied to the previous one before RunQChem starts.
    EXPECT_EQ(
        afterReport(Job{.keywords = b3lyp, .properties = "PRUNEARCHIVE=no"}.plan().script),
        "RunInitializeJob\n  OPT B3LYP 6-31G* \nEndStep\nCopyArchiveToPreviousArchive\n"
        "RunMechanics\n   MMFF94 EXTEND #NO_PROPARC NO_NEG_HESS POSTSOLVENT=NONE FREQ SECOND PRINTLEV=0\nEndStep\n"
        "MarkArchiveIncomplete (B)\nCopyArchiveToPreviousArchive\n"
        "RunQChem\n  OPT B3LYP 6-31G* \nEndStep\n"
        "MergePreviousArchiveIntoArchive\nCopyArchiveToPreviousArchive\n"
        "RunSemiempirical\n  AM1 ONLYPROPIN\nEndStep\n"
        "RunProperty\n OPT B3LYP 6-31G* \nEndStep\n"
        "# Molecule Mode: 'Pending' [3]\n");
}

TEST(JobPlanner, StatesAndSteps)
{
    const char* mmff = "OPT MMFF";
    // The same three steps come with state 1 or 3, so the outline alone does not tell these cases
    // apart: an unchanged job with previousStatus 1 gives 1, a charge changed to 1 gives 3.
    const char* whole = "InitializeJob Mechanics Property";
    // Rows of bare strings fill Job by position: {mmff, mmff, "DIPOLE", ""} sets keywords,
    // oldKeywords, properties and oldProperties. Neighbouring rows often differ in one member:
    // charge 1 gives state 3, but with oldMultiplicity 0 the same change gives state 0.
    const struct {
        Job job;
        // State 0 does not promise an empty script: with SAVEFILES in both keyword lines it comes
        // with SaveDebugFiles.
        int state;
        // Archive commands, RunPruneArchive among them, cannot show up here, because outline()
        // leaves them out.
        const char* outline;
    } cases[] = {
        {{.keywords = b3lyp, .hessian = "H"}, 4, "InitializeJob QChem Semiempirical Property"},
        {{.keywords = b3lyp, .oldKeywords = "6-31G*  C OPT B3LYP"}, 0, ""},
        {{.keywords = "OPT B3LYP 6-31G* NMR", .oldKeywords = b3lyp}, 5, "QChem Property"},
        {{.keywords = "OPT MMFF NMR", .oldKeywords = mmff, .charge = 1}, 3, whole},
        {{.keywords = "OPT MMFF NMR X", .oldKeywords = mmff}, 3, whole},
        {{.keywords = mmff, .oldKeywords = mmff, .previousStatus = 1}, 1, whole},
        {{.keywords = mmff, .oldKeywords = mmff, .charge = 1}, 3, whole},
        {{.keywords = mmff, .oldKeywords = mmff, .charge = 1, .oldMultiplicity = 0}, 0, ""},
        {{.keywords = "OPT MMFF REGENERATE", .oldKeywords = mmff}, 1, whole},
        {{.keywords = "OPT MMFF EXECUTE=RERUN", .hessian = "H"}, 3, whole},
        {{.keywords = "OPT MMFF USECURRENTARCHIVE"}, 5, "Property"},
        {{.keywords = "OPT MMFF SAVEFILES", .oldKeywords = "OPT MMFF SAVEFILES"}, 0, "SaveDebugFiles"},
        {{.keywords = "OPT MMFF EXECUTE=SKIP"}, 0, ""},
        {{.keywords = "OPT MMFF EXECUTE=SKIPPROP"}, 3, "InitializeJob Mechanics"},
        {{.keywords = "OPT HF 3-21G"},
         3,
         "InitializeJob Mechanics Semiempirical Abinitio Semiempirical Property"},
        {{.keywords = "DYNCON MMFF"}, 3, "InitializeJob Mechanics PackResults Profile"},
        {{.keywords = "CONFANAL MMFF", .graphics = "pending"},
         3,
         "InitializeJob Mechanics PackResults Conformer"},
        {{.keywords = "SOPT BP IRC QMMMSOLVENT=W QMMM:SHOWCONFIG=NO SKIPPROP"},
         3,
         "InitializeJob QChem QmMmDriver QChem PackResults IRC"},

        // Properties.
        {{mmff, mmff, "DIPOLE", ""}, 5, "Property"},
        {{mmff, mmff, "PROP:NBO DIPOLE", "DIPOLE PROPRERUN NBO"}, 0, ""},
        {{mmff, mmff, "PROPRERUN", "PROPRERUN"}, 5, "Property"},
        {{mmff, mmff, "REPRUNECONFS PROP:CONF:NAMEPREF=A"}, 5, "Mechanics PackResults A Property"},

        // Graphics.
        {{.keywords = mmff, .oldKeywords = mmff, .graphics = "surface=density pending"}, 6, "Graphics"},
        {{.keywords = mmff, .oldKeywords = mmff, .graphics = "completed"}, 0, ""},
        {{.keywords = mmff,
          .oldKeywords = mmff,
          .graphics = "completed",
          .graphicsOptions = " GRAPHRERUN TESTGRAPH",
          .graphicsMode = 2},
         6,
         "UnPackGraphics Graphics PackGraphics Property"},
        {{.keywords = mmff, .graphics = "surface=vdw pending", .graphicsMode = 1},
         3,
         "InitializeJob Mechanics Property UpdateGraphics"},
        {{.keywords = "OPT MMFF SKIP", .graphics = "surface=density pending"}, 3, "Graphics"},

        // Stored results.
        {{.keywords = "SOPT MMFF", .oldKeywords = "OPT MMFF FREQ", .previousStatus = -88}, 0, ""},
        {{.keywords = mmff,
          .oldKeywords = mmff,
          .graphics = "surface=vdw pending; volume=homo completed",
          .previousStatus = -88},
         2,
         "Graphics"},
        {{.keywords = mmff,
          .oldKeywords = mmff,
          .graphics = "surface=vdw completed volume=homo pending",
          .previousStatus = -88},
         2,
         "InitializeJob Mechanics Property Graphics"},

        // Restarts.
        {{.keywords = b3lyp, .oldKeywords = b3lyp, .restart = 1, .resumeStep = 4},
         1,
         "InitializeJob Property"},
        {{.keywords = b3lyp, .oldKeywords = b3lyp, .hessian = "H", .restart = 1, .resumeStep = 4},
         1,
         "Property"},
        {{.keywords = b3lyp,
          .oldKeywords = b3lyp,
          .hessian = "H",
          .restart = static_cast<int>(0xAC000001),
          .resumeStep = 4},
         1,
         "QChem Property"},
    };
    for (const auto& [job, state, outline] : cases) {
        // One plan serves both checks, so state and outline belong to the same script, which is
        // printed when either is wrong.
        const PlannedJob planned = job.plan();
        EXPECT_EQ(planned.state, state) << planned.script;
        EXPECT_EQ(planned.outline(), outline) << planned.script;
    }
}

TEST(JobPlanner, StepKeywords)
{
    // BE: is dropped, the value is put in capitals and the tilde inside it becomes an equals sign,
    // while the tilde before the first equals sign stays.
    EXPECT_EQ(Job{"OPT MMFF BE:X~=a~b"}.plan().keywordsOf("RunMechanics"), "OPT MMFF X~=A=B");
    EXPECT_EQ(Job{"SOPT PM3 PREOPT=PM3"}.plan().keywordsOf("RunSemiempirical"), "OPT PM3 DOPROPIN");
    // A line without a task gets the same pre-optimization as one with SOPT.
    EXPECT_EQ(Job{"PM3 PREOPT=PM3"}.plan().keywordsOf("RunSemiempirical"), "OPT PM3 DOPROPIN");
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma between the braces.
    EXPECT_EQ((Job{"MMFF EXECUTE=PROP", "MMFF"}.plan().keywordsOf("RunProperty")), "MMFF RERUNPROP");
    const Job retried{.keywords = b3lyp, .oldKeywords = b3lyp, .hessian = "H", .previousStatus = 1};
    // Previous status 1 together with a stored hessian adds HESS=RESTART to the quantum step.
    EXPECT_EQ(retried.plan().keywordsOf("RunQChem"), "OPT B3LYP 6-31G* HESS=RESTART");
}

TEST(JobPlanner, BinaryDirectoryIsTakenAsTyped)
{
    // The mixed case shows whether the path escapes the change to capitals that other keyword
    // values go through.
    const std::string path = "/opt/Some/rather/long/path/to/the/Engines";
    const std::string keywords = "OPT MMFF binarydir=" + path;
    const PlannedJob planned = Job{keywords.c_str()}.plan();
    EXPECT_EQ(planned.entries().front().command, "SetBinaryDirectory " + path);
    EXPECT_EQ(planned.keywordsOf("RunMechanics"), "OPT MMFF");
}

TEST(JobPlanner, ReplanningFindsNothingToDo)
{
    for (const char* keywords :
         {"6-31g* opt b3lyp freq pressure=2", "PM3 PREOPT=PM3", "T1", "MMFF BINARYDIR=/a/B"}) {
        // These keywords are the planner's own cleaned form of the line. Given back as the old
        // keywords, they must count as equal to what was typed, or the job would be run again. The
        // string needs a variable of its own because Job holds only a pointer to it.
        const std::string initialized = Job{keywords}.plan().keywordsOf("RunInitializeJob");
        EXPECT_EQ((Job{keywords, initialized.c_str()}.plan().state), 0) << keywords;
    }
}

TEST(JobPlanner, EveryCapacityGivesTheWholeScriptOrAMarkedPrefix)
{
    const Job job{.keywords = b3lyp, .graphics = "pending"};
    const std::string whole = job.plan().script;
    // The marker has 13 characters and needs one more for the terminator, so capacities from 0 to
    // 13 leave the script empty.
    const std::string marker = "\n#$Overflow$\n";
    // For a script of N characters, capacities from 14 to N + 4 give a marked prefix and N + 5 to
    // N + 7, the last one tried, give all of it.
    for (std::size_t capacity = 0; capacity < whole.size() + 8; ++capacity) {
        const auto [state, script] = job.plan(static_cast<int>(capacity));
        // The state does not depend on how much of the script fits, down to a capacity of 0.
        EXPECT_EQ(state, 3);
        if (capacity > whole.size() + 4)
            EXPECT_EQ(script, whole);
        else if (capacity <= marker.size())
            EXPECT_EQ(script, "");
        else
            EXPECT_EQ(script, whole.substr(0, script.size() - marker.size()) + marker);
    }
}

TEST(JobPlanner, NoTextBecomesACommand)
{
    const std::string longWord(5000, 'W');
    // Format directives, line breaks, line breaks within quotes and a word of 5000 characters go
    // into all the text members of Job at once.
    for (const std::string& text :
         {std::string("%s%n%s"), std::string("A\nEvil\rEvil"), std::string("T='\nEvil\n'"), longWord}) {
        const std::string keywords =
            "OPT HF 6-31G" + text + " PREOPT=" + text + " QMMM:" + text + " BINARYDIR=" + text;
        const char* raw = text.c_str();
        const PlannedJob planned = Job{keywords.c_str(), raw, raw, raw, raw, raw, 0, raw}.plan();
        // outline() reads the script line by line, so a line break that got through would leave
        // "Evil" on a line of its own and fail in entries().
        EXPECT_TRUE(contains(planned.outline(), "Abinitio")) << planned.script;
        // The last line is there, so the script was not cut; 4 is the state of a job with a
        // hessian.
        EXPECT_TRUE(planned.script.ends_with("[4]\n"));
    }
    EXPECT_EQ(Job{("MMFF " + longWord).c_str()}.plan().keywordsOf("RunMechanics"), "MMFF " + longWord);
}

TEST(KeywordLine, CleaningIsIdempotentAndAgreesWithThePlanner)
{
    // A cleaned line has one space after each word, also after the last. In the last row printmo
    // and new_mc have left the line, and the rest is put in a fixed order whatever the order
    // typed.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"hf", "HF "},
        {"OPT CONFANAL", "CONFANAL "},
        {"CONFANAL OPT", "CONFANAL "},
        {"CONFANAL SOPT", "SOPT "},
        {"CONFANAL T1 OPT", "OPT T1 "},
        {"SOPT T1", "SOPT T1 "},
        {"x='a b' preopt=am1 printmo 3-21g findbest=mmff new_mc hf opt",
         "OPT HF 3-21G FINDBEST=MMFF PREOPT=AM1 X='a b' "}};
    for (const auto& [keywords, line] : cases) {
        const KeywordParts parts = cleanupKeywords(keywords);
        EXPECT_EQ(parts.line, line);
        // Cleaning a cleaned line changes nothing: "CONFANAL OPT" gives "CONFANAL ", and that
        // gives itself.
        EXPECT_EQ(cleanupKeywords(parts.line).line, line);
        EXPECT_TRUE(contains(Job{keywords}.plan().script,
                             "# rootKeys: '" + parts.task + "' '" + parts.method + "' '" + parts.basis +
                                 "' '" + parts.prestep2 + "' '" + parts.prestep1 + "'\n"));
    }
    EXPECT_EQ(cleanupKeywords("T1 TSOPT").task, "TSOPT"); // a recipe changes only a task that precedes it
    // The default task appears in task only; the line for "hf" in the table above stays "HF ".
    EXPECT_EQ(cleanupKeywords("HF").task, "SOPT");
    EXPECT_EQ(cleanupKeywords("PRINTMO NEW_MC NBO").propWords, "PRINTMO NBO ");
    // With only Graphics named in the second argument PRINTMO stays in the line, while NEW_MC
    // still leaves it.
    EXPECT_EQ(cleanupKeywords("PRINTMO NEW_MC HF", {SetAside::Graphics}).line, "HF PRINTMO ");
}

} // namespace
} // namespace zq::test
