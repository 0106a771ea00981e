// A host that calls carelessly gets a status or a documented value back, never a crash: null handles and
// pointers, indices around both ends of the molecule, bad counts, odd texts, and calls in the wrong order.
// Each call runs in a child of its own, so that one that brings the process down fails only its own row.

#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/runtime/exit.h>
#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zq::test {
namespace {

constexpr unsigned secondsAllowed = 20;
constexpr char endMark[] = "[the call returned]";
constexpr char exitMark[] = "[left through the exit routine]";

/// What the molecule has been through before the call.
enum class Stage { None, Empty, Built, Ran };

struct Row {
    std::string name;
    std::function<int(MmMolecule*)> call;
    std::optional<int> expected = std::nullopt; ///< what the call must answer, where the header says it
    Stage stage = Stage::Built;
};

const double origin[3] = {0, 0, 0};

/// Ethanol with its hydrogens: nine atoms, counted from 1 by ids and from 0 by indices.
constexpr int atomCount = 9;

MmMolecule* prepared(std::optional<Job>& job, Stage stage)
{
    if (stage == Stage::None)
        return nullptr;
    if (stage == Stage::Empty) {
        job.emplace(TestMolecule{}, "SOPT NOSYMTRY", atomCount);
        return job->get();
    }
    job.emplace(fromSmiles("CCO"), "SOPT NOSYMTRY");
    if (stage == Stage::Ran)
        require(job->run(), "the job");
    return job->get();
}

/// Files that the calls write go here.
const std::string& scratchDirectory()
{
    static const TemporaryDirectory directory;
    return directory.path();
}

int markTheExit(int /*status*/, char* /*message*/)
{
    std::fputs(exitMark, stdout);
    std::fflush(stdout);
    return 0;
}

/// The call must return, or leave through the exit routine, which is how some refuse what they are given.
void expectSurvives(const Row& row)
{
    const ChildResult child = runInChild(
        [&] {
            alarm(secondsAllowed);
            ZQSetExitCB(markTheExit, 1);
            std::optional<Job> job;
            MmMolecule* m = nullptr;
            int answer = 0;
            {
                const CapturedOutput quiet;
                m = prepared(job, row.stage);
                answer = row.call(m);
            }
            if (row.expected) {
                EXPECT_EQ(answer, *row.expected);
            }
            std::printf("answered %d", answer);
            std::fputs(endMark, stdout);
            std::fflush(stdout);
        },
        scratchDirectory());
    const bool returned = child.exitStatus == 0 && child.output.find(endMark) != std::string::npos;
    const bool leftThroughTheExit = child.exitStatus > 0 && child.output.find(exitMark) != std::string::npos;
    EXPECT_TRUE(returned || leftThroughTheExit)
        << row.name << ": status " << child.exitStatus << ", signal " << child.signal
        << (child.signal == SIGALRM ? " (too slow)" : "") << "\n"
        << child.output.substr(0, 3000);
}

void expectAllSurvive(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        expectSurvives(row);
}

/// Ids and indices that lie outside the molecule or just at its edge, for either base.
std::vector<int> edgeNumbers()
{
    return {0, -1, atomCount, atomCount + 1, INT_MAX, INT_MIN};
}

std::vector<int> badCounts()
{
    return {-1, INT_MIN, INT_MAX, 1 << 30};
}

std::string longText()
{
    return std::string(100000, 'X');
}

class CarelessHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The children then share the parameter tables that the parent has read.
        const CapturedOutput quiet;
        Job(fromSmiles("CCO"), "SOPT NOSYMTRY").run();
    }
};

TEST_F(CarelessHost, NullMoleculesAreRefused)
{
    double xyz[3] = {}, value = 0;
    int ints[64] = {};
    char text[256] = {};
    const std::vector<Row> rows = {
        {"setMmKeys", [](MmMolecule*) { return setMmKeys(nullptr, "OPT"); }, 1},
        {"checkMmSanity", [](MmMolecule*) { return checkMmSanity(nullptr); }, 1},
        {"setMmFileNames", [](MmMolecule*) { return setMmFileNames(nullptr, nullptr); }, 1},
        {"setMmAtom", [](MmMolecule*) { return setMmAtom(nullptr, 1, 6, "", "", origin, 0); }, 1},
        {"modMmAtom", [](MmMolecule*) { return modMmAtom(nullptr, 1, 0, origin, nullptr); }, 1},
        {"getMmAtom", [&](MmMolecule*) { return getMmAtom(nullptr, 0, xyz); }, -1},
        {"getMmAtomProp", [&](MmMolecule*) { return getMmAtomProp(nullptr, 1, 0, &value); }, 1},
        {"indexByLabel", [](MmMolecule*) { return indexByLabel(nullptr, "C1"); }, -1},
        {"remapFrozenAts", [&](MmMolecule*) { return remapFrozenAts(nullptr, 3, nullptr, xyz, ints); }, 1},
        {"setMmBond", [](MmMolecule*) { return setMmBond(nullptr, 1, 2, 1); }, 1},
        {"delMmBond", [](MmMolecule*) { return delMmBond(nullptr, 1, 2); }, 0},
        {"modInputBond", [](MmMolecule*) { return modInputBond(nullptr, 0, 1, 1); }, -1},
        {"setMmCons", [](MmMolecule*) { return setMmCons(nullptr, 1, 2, 0, 0, 1, 1.5); }, 1},
        {"resetMmCons", [](MmMolecule*) { return resetMmCons(nullptr, 0); }, 1},
        {"setMmDynCons", [](MmMolecule*) { return setMmDynCons(nullptr, 1, 2, 0, 0, 1, 1.5, 1, 2, 3); }, 1},
        {"setMmBondFold", [](MmMolecule*) { return setMmBondFold(nullptr, 1, 3); }, 1},
        {"setMmAtomFold", [](MmMolecule*) { return setMmAtomFold(nullptr, 1, 1); }, 1},
        {"convertMmFolds", [](MmMolecule*) { return convertMmFolds(nullptr); }, 1},
        {"getMMpropDict", [](MmMolecule*) { return getMMpropDict(nullptr) == nullptr; }, 1},
        {"setMMpropDict", [](MmMolecule*) { return setMMpropDict(nullptr, nullptr); }, 1},
        {"setMmProp", [&](MmMolecule*) { return setMmProp(nullptr, "X", 1, 1, 1, &value, nullptr); }, 1},
        {"getMmProp", [&](MmMolecule*) { return getMmProp(nullptr, "ENERGY", text, 0, &value); }},
        {"doMMprops", [](MmMolecule*) { return doMMprops(nullptr); }, 1},
        {"getMmSmallRings", [&](MmMolecule*) { return getMmSmallRings(nullptr, ints); }, 1},
        {"generateMultiBonds", [&](MmMolecule*) { return generateMultiBonds(nullptr, ints); }},
        {"destroy_hold", [](MmMolecule*) { return destroy_hold(nullptr), 0; }},
        {"mechWrapper", [](MmMolecule*) { return mechWrapper(nullptr); }},
        {"startMmMinimize",
         [](MmMolecule*) {
             return startMmMinimize(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
         }},
        {"startMmMinimizeA", [](MmMolecule*) { return startMmMinimizeA(nullptr, 0, nullptr, nullptr); }},
        {"startMmMinimize3",
         [](MmMolecule*) {
             return startMmMinimize3(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
         }},
        {"interruptMmMinimizer", [](MmMolecule*) { return interruptMmMinimizer(nullptr), 0; }},
        {"finishMmMinimize", [](MmMolecule*) { return finishMmMinimize(nullptr); }},
        {"grab_sm", [](MmMolecule*) { return grab_sm(nullptr), 0; }},
        {"release_sm", [](MmMolecule*) { return release_sm(nullptr), 0; }},
        {"MM_init_shared", [](MmMolecule*) { return MM_init_shared(MM_RUN_THREADED, nullptr, nullptr); }},
        {"MM_finish_shared", [](MmMolecule*) { return MM_finish_shared(nullptr); }},
        {"MM_destroy_shared", [](MmMolecule*) { return MM_destroy_shared(nullptr); }},
        {"prettyMechMethodName", [&](MmMolecule*) { return prettyMechMethodName(nullptr, text); }, 1},
        {"parseDebugPrint", [](MmMolecule*) { return parseDebugPrint(nullptr, "RINGS"); }},
        {"doMech", [](MmMolecule*) { return doMech(nullptr, 0, nullptr); }},
        {"checkGeom", [](MmMolecule*) { return checkGeom(nullptr, 2); }},
        {"doDynamics", [](MmMolecule*) { return doDynamics(nullptr); }},
        {"TotalMolecularVolume",
         [&](MmMolecule*) { return TotalMolecularVolume(xyz, -1, &value, nullptr) == 0 ? 0 : 1; }},
        {"OPLS_SETUP", [](MmMolecule*) { return OPLS_SETUP("BOND", nullptr), 0; }},
        {"BR_setAtom", [](MmMolecule*) { return BR_setAtom(nullptr, 0, 6, 0, nullptr, 0, 0, 0); }},
        {"BR_setBond", [](MmMolecule*) { return BR_setBond(nullptr, 0, 1, 1); }},
        {"BR_setConstraint", [](MmMolecule*) { return BR_setConstraint(nullptr, 0, 1, 2, 3, 60); }},
        {"BR_selectBR2", [&](MmMolecule*) { return BR_selectBR2(nullptr, ints, ints, nullptr, 0); }, 0},
        {"BR_getCycles", [](MmMolecule*) { return static_cast<int>(BR_getCycles(nullptr, 2)); }},
        {"BR_getRingFlipOptions",
         [&](MmMolecule*) { return BR_getRingFlipOptions(nullptr, nullptr, ints, 0, 0, ints); }},
        {"aromatizeSimpleRings", [](MmMolecule*) { return aromatizeSimpleRings(nullptr); }},
        {"BR_freeMolecule", [](MmMolecule*) { return BR_freeMolecule(nullptr), 0; }},
        {"setMmPharm", [](MmMolecule*) { return setMmPharm(nullptr, 1, 1, origin, 1, 1, 0); }},
        {"setMmCfdT", [&](MmMolecule*) { return setMmCfdT(nullptr, 1, 1, 0, 1, ints, 1); }},
        {"setMmStructureTemplateCenter",
         [](MmMolecule*) { return setMmStructureTemplateCenter(nullptr, origin, 0, 1, 1); }},
        {"setMmStructureTemplateSegment",
         [&](MmMolecule*) { return setMmStructureTemplateSegment(nullptr, 2, ints); }},
        {"setMmStructureTemplateMap",
         [&](MmMolecule*) { return setMmStructureTemplateMap(nullptr, 2, ints); }},
        {"getAlignRotxConf",
         [&](MmMolecule*) {
             return getAlignRotxConf(nullptr, 0, &value, &value, ints, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
         }},
        {"setMmParLoop", [](MmMolecule*) { return setMmParLoop(nullptr, nullptr); }},
        {"xtoMM4pre", [&](MmMolecule*) { return xtoMM4pre(nullptr, text, ints); }},
        {"mmWriteFile",
         [](MmMolecule*) { return mmWriteFile(stdout, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
        {"writeMmArchive", [](MmMolecule*) { return writeMmArchive(nullptr, "careless.arc"); }},
        {"BDformulaParse2", [&](MmMolecule*) { return BDformulaParse2("ENERGY", text, 0, &value, nullptr); }},
    };
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, NullPointersBesideAGoodMolecule)
{
    const std::vector<Row> rows = {
        {"setMmAtom xyz", [](MmMolecule* m) { return setMmAtom(m, 1, 6, nullptr, nullptr, nullptr, 0); }, 1},
        {"modMmAtom both", [](MmMolecule* m) { return modMmAtom(m, 1, 0, nullptr, nullptr); }, 0},
        {"getMmAtom xyz", [](MmMolecule* m) { return getMmAtom(m, 0, nullptr); }, -1},
        {"getMmAtomProp value", [](MmMolecule* m) { return getMmAtomProp(m, 2, 0, nullptr); }, 1, Stage::Ran},
        {"indexByLabel", [](MmMolecule* m) { return indexByLabel(m, nullptr); }, -1},
        {"remapFrozenAts arrays",
         [](MmMolecule* m) { return remapFrozenAts(m, 9, nullptr, nullptr, nullptr); }},
        {"setMmKeys", [](MmMolecule* m) { return setMmKeys(m, nullptr); }},
        {"setMmProp name", [](MmMolecule* m) { return setMmProp(m, nullptr, 1, 1, 1, origin, nullptr); }},
        {"setMmProp values", [](MmMolecule* m) { return setMmProp(m, "X", 1, 1, 1, nullptr, nullptr); }},
        {"setMmProp texts", [](MmMolecule* m) { return setMmProp(m, "X", 1, 1, 6, nullptr, nullptr); }},
        {"getMmProp formula",
         [](MmMolecule* m) {
             double value = 0;
             char text[256];
             return getMmProp(m, nullptr, text, 0, &value);
         },
         std::nullopt, Stage::Ran},
        {"getMmProp outputs", [](MmMolecule* m) { return getMmProp(m, "ENERGY", nullptr, 0, nullptr); },
         std::nullopt, Stage::Ran},
        {"getMmSmallRings rings", [](MmMolecule* m) { return getMmSmallRings(m, nullptr); }},
        {"generateMultiBonds types", [](MmMolecule* m) { return generateMultiBonds(m, nullptr); }},
        {"prettyMechMethodName name", [](MmMolecule* m) { return prettyMechMethodName(m, nullptr); }},
        {"parseDebugPrint text", [](MmMolecule* m) { return parseDebugPrint(m, nullptr); }},
        {"initMMpropArc file", [](MmMolecule* m) { return initMMpropArc(m, nullptr, nullptr, nullptr); }},
        {"setMMpropDict dict", [](MmMolecule* m) { return setMMpropDict(m, nullptr); }},
        {"BR_selectBR codes", [](MmMolecule* m) { return BR_selectBR(m, nullptr, nullptr, nullptr); }},
        {"BR_getRingFlipOptions options",
         [](MmMolecule* m) { return BR_getRingFlipOptions(m, nullptr, nullptr, 0, 0, nullptr); }},
        {"setMmPharm position", [](MmMolecule* m) { return setMmPharm(m, 1, 1, nullptr, 1, 1, 0); }},
        {"setMmCfdT ids", [](MmMolecule* m) { return setMmCfdT(m, 1, 1, 0, 2, nullptr, 1); }},
        {"setMmStructureTemplateCenter point",
         [](MmMolecule* m) { return setMmStructureTemplateCenter(m, nullptr, 0, 1, 1); }},
        {"setMmStructureTemplateSegment points",
         [](MmMolecule* m) { return setMmStructureTemplateSegment(m, 2, nullptr); }},
        {"setMmStructureTemplateMap ids",
         [](MmMolecule* m) { return setMmStructureTemplateMap(m, 2, nullptr); }},
        {"xtoMM4pre labels", [](MmMolecule* m) { return xtoMM4pre(m, nullptr, nullptr); }},
        {"mmWriteFile stream",
         [](MmMolecule* m) { return mmWriteFile(nullptr, m, "", "", nullptr, nullptr, 0); }},
        {"mmWriteFile keepMap",
         [](MmMolecule* m) { return mmWriteFile(stdout, m, "", "", nullptr, nullptr, 1); }},
        {"writeMmArchive path", [](MmMolecule* m) { return writeMmArchive(m, nullptr); }, std::nullopt,
         Stage::Ran},
        {"OPLS_SETUP kind", [](MmMolecule* m) { return OPLS_SETUP(nullptr, m), 0; }, std::nullopt,
         Stage::Ran},
        {"OPLS_PARAMETER_SETUP lists",
         [](MmMolecule* m) { return OPLS_PARAMETER_SETUP(nullptr, nullptr, nullptr, nullptr, m); }},
        {"TotalMolecularVolume xyz",
         [](MmMolecule* m) { return TotalMolecularVolume(nullptr, -1, nullptr, m) >= 0; }, std::nullopt,
         Stage::Ran},
        {"BDformulaParse2 formula",
         [](MmMolecule* m) {
             double value = 0;
             return BDformulaParse2(nullptr, nullptr, 0, &value, m);
         }},
    };
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, AtomNumbersAtAndBeyondTheEdges)
{
    std::vector<Row> rows;
    const auto add = [&](std::string name, std::function<int(MmMolecule*, int)> call,
                         Stage stage = Stage::Built) {
        for (int n : edgeNumbers())
            rows.push_back({name + " " + std::to_string(n), [=](MmMolecule* m) { return call(m, n); },
                            std::nullopt, stage});
    };
    add("setMmAtom", [](MmMolecule* m, int id) { return setMmAtom(m, id, 6, nullptr, nullptr, origin, 0); });
    add("setMmAtom element",
        [](MmMolecule* m, int e) { return setMmAtom(m, 1, e, nullptr, "C", origin, 0); });
    add("setMmAtom freeze",
        [](MmMolecule* m, int f) { return setMmAtom(m, 1, 6, nullptr, nullptr, origin, f); });
    add(
        "modMmAtom id", [](MmMolecule* m, int id) { return modMmAtom(m, id, 0, origin, origin); },
        Stage::Ran);
    add(
        "modMmAtom offset", [](MmMolecule* m, int n) { return modMmAtom(m, 1, n, origin, origin); },
        Stage::Ran);
    add("getMmAtom", [](MmMolecule* m, int i) {
        double xyz[3];
        return getMmAtom(m, i, xyz);
    });
    for (int what : {1, 2, 3})
        add(
            "getMmAtomProp " + std::to_string(what),
            [what](MmMolecule* m, int i) {
                double value = 0;
                return getMmAtomProp(m, what, i, &value);
            },
            Stage::Ran);
    add(
        "getMmAtomProp what",
        [](MmMolecule* m, int w) {
            double value = 0;
            return getMmAtomProp(m, w, 0, &value);
        },
        Stage::Ran);
    add("setMmBond first", [](MmMolecule* m, int id) { return setMmBond(m, id, 2, 1); });
    add("setMmBond second", [](MmMolecule* m, int id) { return setMmBond(m, 1, id, 1); });
    add("setMmBond type", [](MmMolecule* m, int type) { return setMmBond(m, 1, 3, type); });
    add("delMmBond", [](MmMolecule* m, int id) { return delMmBond(m, 1, id); });
    add("modInputBond", [](MmMolecule* m, int i) { return modInputBond(m, i, 1, 1); });
    add("modInputBond type", [](MmMolecule* m, int type) { return modInputBond(m, 0, 1, type); });
    add("setMmCons", [](MmMolecule* m, int id) { return setMmCons(m, 1, id, 0, 0, 1, 1.5); });
    add("setMmCons dihedral", [](MmMolecule* m, int id) { return setMmCons(m, 1, 2, 3, id, 3, 60); });
    add("setMmCons kind", [](MmMolecule* m, int kind) { return setMmCons(m, 1, 2, 3, 4, kind, 60); });
    add("resetMmCons", [](MmMolecule* m, int count) { return resetMmCons(m, count); });
    add("setMmDynCons", [](MmMolecule* m, int id) { return setMmDynCons(m, id, 2, 0, 0, 1, 1.5, 1, 2, 3); });
    add("setMmDynCons steps",
        [](MmMolecule* m, int n) { return setMmDynCons(m, 1, 2, 0, 0, 1, 1.5, 1, 2, n); });
    add("setMmBondFold", [](MmMolecule* m, int bond) { return setMmBondFold(m, bond, 3); });
    add("setMmAtomFold", [](MmMolecule* m, int id) { return setMmAtomFold(m, id, 1); });
    add("remapFrozenAts", [](MmMolecule* m, int count) {
        setMmKeys(m, "FREEZE=1-3");
        std::vector<double> xyz(3 * atomCount);
        std::vector<int> values(atomCount);
        return remapFrozenAts(m, count, nullptr, count <= atomCount ? xyz.data() : nullptr,
                              count <= atomCount ? values.data() : nullptr);
    });
    add("BR_setAtom", [](MmMolecule* m, int atom) { return BR_setAtom(m, atom, 6, 0, nullptr, 0, 0, 0); });
    add("BR_setBond", [](MmMolecule* m, int atom) { return BR_setBond(m, 0, atom, 1); });
    add("BR_setConstraint", [](MmMolecule* m, int atom) { return BR_setConstraint(m, 0, 1, 2, atom, 60); });
    add("BR_getRingFlipOptions", [](MmMolecule* m, int atom) {
        int codes[2 * atomCount] = {}, options[9];
        return BR_getRingFlipOptions(m, nullptr, codes, 0, atom, options);
    });
    add("BR_getCycles", [](MmMolecule* m, int kind) { return BR_getCycles(m, kind) >= 0; });
    add("BR_selectBR2 rules", [](MmMolecule* m, int rules) {
        int bonds[64], atoms[64], method = 0;
        return BR_selectBR2(m, bonds, atoms, &method, rules);
    });
    add("setMmCfdT ids", [](MmMolecule* m, int id) {
        const int ids[2] = {1, id};
        return setMmCfdT(m, 1, 1, 0, 2, ids, 1);
    });
    add("setMmStructureTemplateMap", [](MmMolecule* m, int id) {
        const int ids[2] = {1, id};
        return setMmStructureTemplateMap(m, 2, ids);
    });
    add(
        "getAlignRotxConf",
        [](MmMolecule* m, int i) {
            double score, dist2, transform[16];
            int matched;
            return getAlignRotxConf(m, i, &score, &dist2, &matched, transform, nullptr, nullptr, nullptr,
                                    nullptr);
        },
        Stage::Ran);
    add(
        "TotalMolecularVolume",
        [](MmMolecule* m, int i) {
            double xyz[3 * atomCount], area = 0;
            for (int atom = 0; atom < atomCount; ++atom)
                getMmAtom(m, atom, xyz + 3 * atom);
            return TotalMolecularVolume(xyz, i, &area, m) >= 0;
        },
        Stage::Ran);
    add("mmWriteFile keepMap", [](MmMolecule* m, int i) {
        std::vector<int> keep(atomCount, i);
        return mmWriteFile(stdout, m, "t", "", keep.data(), nullptr, 1);
    });
    add("doMech mode", [](MmMolecule* m, int mode) { return doMech(m, mode, nullptr); });
    add("checkGeom mode", [](MmMolecule* m, int mode) { return checkGeom(m, mode); });
    // A segment may name points that the template lacks: the match refuses it later.
    for (int point : edgeNumbers())
        rows.push_back({"setMmStructureTemplateSegment " + std::to_string(point), [point](MmMolecule* m) {
                            setMmStructureTemplateCenter(m, origin, 0, 1, 1);
                            const int points[2] = {1, point};
                            return setMmStructureTemplateSegment(m, 2, points);
                        }});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, CountsAndTexts)
{
    std::vector<Row> rows;
    for (int count : badCounts()) {
        const std::string n = " " + std::to_string(count);
        // A huge count may be the host's own array; a negative one cannot be.
        const std::optional<int> refusedIfNegative = count < 0 ? std::optional(1) : std::nullopt;
        rows.push_back({"remapFrozenAts" + n,
                        [count](MmMolecule* m) {
                            double xyz[3 * atomCount];
                            return remapFrozenAts(m, count, nullptr, xyz, nullptr);
                        },
                        refusedIfNegative});
        rows.push_back({"setMmProp rows" + n,
                        [count](MmMolecule* m) { return setMmProp(m, "X", count, 1, 1, origin, nullptr); },
                        refusedIfNegative});
        rows.push_back({"setMmProp cols" + n,
                        [count](MmMolecule* m) {
                            // A huge count with a short array is the host's own lie; only a negative one can
                            // be caught.
                            return count < 0 ? setMmProp(m, "X", 1, count, 4, origin, nullptr) : 0;
                        },
                        refusedIfNegative});
        rows.push_back({"setMmCfdT" + n,
                        [count](MmMolecule* m) {
                            const int ids[2] = {1, 2};
                            return setMmCfdT(m, 1, 1, 0, count, ids, 1);
                        },
                        count < 0 ? 1 : 4}); // more than 12 atoms answer 4
        rows.push_back({"setMmStructureTemplateMap" + n, [count](MmMolecule* m) {
                            const int ids[2] = {1, 2};
                            return setMmStructureTemplateMap(m, count, ids);
                        }});
        rows.push_back({"setMmStructureTemplateSegment" + n, [count](MmMolecule* m) {
                            const int points[2] = {1, 1};
                            return setMmStructureTemplateSegment(m, count, points);
                        }});
        rows.push_back({"createMmMolecule" + n,
                        [count](MmMolecule*) {
                            int status = 0;
                            MmMolecule* made = createMmMolecule(count, 0, nullptr, &status);
                            freeMmMolecule(made);
                            return made ? status : -1;
                        },
                        code(Status::OutOfMemory)});
        rows.push_back({"BR_createMolecule" + n,
                        [count](MmMolecule*) {
                            MmMolecule* made = BR_createMolecule(count, 0);
                            BR_freeMolecule(made);
                            return made == nullptr;
                        },
                        count != -1}); // -1 is the last atom index of an empty molecule
        rows.push_back({"stoich_" + n, [count](MmMolecule*) {
                            const int elements[2] = {6, 1};
                            char text[16];
                            int length = 0;
                            stoich_(&count, count < 0 ? elements : nullptr, text, &length, 16);
                            return 0;
                        }});
        rows.push_back({"stoich_ size" + n, [count](MmMolecule*) {
                            const int atoms = 2, elements[2] = {6, 1};
                            char text[16];
                            int length = 0;
                            stoich_(&atoms, elements, text, &length, count < 16 ? count : 16);
                            return 0;
                        }});
        rows.push_back({"rothess" + n, [count](MmMolecule*) {
                            const double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                            double hessian[9] = {};
                            rothess(rotation, count < 1 ? count : 1, hessian);
                            return 0;
                        }});
    }
    const std::string huge = longText();
    for (const std::string& text : {std::string(), huge, std::string("OPT ") + huge}) {
        const std::string n = text.empty() ? " empty" : " long " + std::to_string(text.size());
        rows.push_back({"setMmKeys" + n, [text](MmMolecule* m) { return setMmKeys(m, text.c_str()); }});
        rows.push_back({"createMmMolecule keywords" + n, [text](MmMolecule*) {
                            int status = 0;
                            freeMmMolecule(createMmMolecule(4, 0, text.c_str(), &status));
                            return status;
                        }});
        rows.push_back({"setMmAtom label" + n, [text](MmMolecule* m) {
                            return setMmAtom(m, 1, 6, text.c_str(), text.c_str(), origin, 0);
                        }});
        rows.push_back({"indexByLabel" + n, [text](MmMolecule* m) { return indexByLabel(m, text.c_str()); }});
        rows.push_back({"setMmProp name" + n, [text](MmMolecule* m) {
                            return setMmProp(m, text.c_str(), 1, 1, 6, nullptr, text.c_str());
                        }});
        rows.push_back({"getMmProp" + n,
                        [text](MmMolecule* m) {
                            double value = 0;
                            char out[256];
                            return getMmProp(m, text.c_str(), out, 0, &value);
                        },
                        std::nullopt, Stage::Ran});
        rows.push_back(
            {"parseDebugPrint" + n, [text](MmMolecule* m) { return parseDebugPrint(m, text.c_str()); }});
        rows.push_back({"isMMkeyword" + n, [text](MmMolecule*) { return isMMkeyword(text.c_str()); }});
        rows.push_back({"BR_setAtom label" + n,
                        [text](MmMolecule* m) { return BR_setAtom(m, 0, 6, 0, text.c_str(), 0, 0, 0); }});
        rows.push_back({"mmWriteFile title" + n, [text](MmMolecule* m) {
                            FILE* sink = std::tmpfile();
                            const int status =
                                mmWriteFile(sink, m, text.c_str(), text.c_str(), nullptr, nullptr, 0);
                            std::fclose(sink);
                            return status;
                        }});
    }
    rows.push_back({"isMMkeyword null", [](MmMolecule*) { return isMMkeyword(nullptr); }});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, CallsInTheWrongOrder)
{
    const auto readEverything = [](MmMolecule* m) {
        double xyz[3], value = 0;
        char text[256];
        int rings[8 * atomCount];
        getMmAtom(m, 0, xyz);
        for (int what : {1, 2, 3})
            getMmAtomProp(m, what, 0, &value);
        getMmProp(m, "ENERGY", text, 0, &value);
        getMmSmallRings(m, rings);
        prettyMechMethodName(m, text);
        double area = 0;
        TotalMolecularVolume(nullptr, -1, &area, m);
        return doMMprops(m);
    };
    const auto startThreaded = [](MmMolecule* m) {
        return startMmMinimize(m, MM_RUN_THREADED, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    };
    std::vector<Row> rows = {
        {"results before a run", readEverything, 1},
        {"results of an empty molecule", readEverything, 1, Stage::Empty},
        {"a run before any atom", [](MmMolecule* m) { return mechWrapper(m); }, std::nullopt, Stage::Empty},
        {"dynamics before any atom", [](MmMolecule* m) { return doDynamics(m); }, std::nullopt, Stage::Empty},
        {"doMech before any atom", [](MmMolecule* m) { return doMech(m, 1, nullptr); }, std::nullopt,
         Stage::Empty},
        {"a threaded run before any atom",
         [&](MmMolecule* m) {
             checkMmSanity(m);
             startThreaded(m);
             return finishMmMinimize(m);
         },
         std::nullopt, Stage::Empty},
        {"threaded without the sanity check",
         [&](MmMolecule* m) {
             startThreaded(m);
             return finishMmMinimize(m);
         }},
        {"finish with nothing started", [](MmMolecule* m) { return finishMmMinimize(m); }},
        {"interrupt with nothing started", [](MmMolecule* m) { return interruptMmMinimizer(m), 0; }},
        {"release without a grab", [](MmMolecule* m) { return release_sm(m), 0; }},
        {"grab twice, release twice",
         [](MmMolecule* m) {
             grab_sm(m);
             release_sm(m);
             grab_sm(m);
             release_sm(m);
             return 0;
         }},
        {"shared finish before init", [](MmMolecule* m) { return MM_finish_shared(m); }},
        {"shared destroy before init", [](MmMolecule* m) { return MM_destroy_shared(m); }},
        {"bonds of atoms not set", [](MmMolecule* m) { return setMmBond(m, 1, 2, 1); }, 999, Stage::Empty},
        {"constraint of atoms not set", [](MmMolecule* m) { return setMmCons(m, 1, 2, 0, 0, 1, 1.5); }, 1,
         Stage::Empty},
        {"folds converted before any fold", [](MmMolecule* m) { return convertMmFolds(m); }, 0},
        {"the search's selection before any bond",
         [](MmMolecule* m) {
             int codes[64], method = 0;
             return BR_selectBR(m, codes, codes, &method);
         },
         std::nullopt, Stage::Empty},
        {"hold released before a run", [](MmMolecule* m) { return destroy_hold(m), mechWrapper(m); }},
        {"hold released twice after a run",
         [=](MmMolecule* m) {
             destroy_hold(m);
             destroy_hold(m);
             return readEverything(m) == 0 ? 0 : 1;
         },
         std::nullopt, Stage::Ran},
        {"archive before a run", [](MmMolecule* m) { return writeMmArchive(m, "careless.arc"); }},
        {"multiple bonds of an empty molecule", [](MmMolecule* m) { return generateMultiBonds(m, nullptr); },
         std::nullopt, Stage::Empty},
        {"isomer check before a run", [](MmMolecule* m) { return checkGeom(m, 2); }},
        {"aromatize an empty molecule", [](MmMolecule* m) { return aromatizeSimpleRings(m); }, std::nullopt,
         Stage::Empty},
    };
    // Run methods that do not exist: 1, 4, 5 and those above 8 are refused with -1, and 3 with 16.
    for (const auto& [method, refusal] :
         {std::pair{1, -1}, {3, 16}, {4, -1}, {5, -1}, {9, -1}, {INT_MAX, -1}}) {
        rows.push_back({"startMmMinimize method " + std::to_string(method),
                        [method](MmMolecule* m) {
                            return startMmMinimize(m, method, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
                        },
                        refusal});
        rows.push_back({"MM_init_shared method " + std::to_string(method),
                        [method](MmMolecule* m) { return MM_init_shared(method, m, nullptr); }});
    }
    for (int method : {-1, INT_MIN})
        rows.push_back({"startMmMinimizeA method " + std::to_string(method),
                        [method](MmMolecule* m) { return startMmMinimizeA(m, method, nullptr, nullptr); }});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, CallsWithoutAMolecule)
{
    double values[64] = {}, value = 0;
    const int two = 2;
    int ints[64] = {};
    char text[256] = {};
    const std::string huge = longText();
    std::vector<Row> rows = {
        {"propGetCount name",
         [](MmMolecule*) { return propGetCount(nullptr, nullptr, nullptr, nullptr, nullptr); }, 0},
        {"propDGetValue name",
         [](MmMolecule*) { return propDGetValue(nullptr, nullptr, 1, 1, 0, nullptr) == nullptr; }, 1},
        {"propDGetDouble name",
         [](MmMolecule*) { return static_cast<int>(propDGetDouble(nullptr, 1, 1, 0, nullptr)); }, 0},
        {"propDGetTaggedVal",
         [](MmMolecule*) { return propDGetTaggedVal(nullptr, nullptr, 1, nullptr, nullptr, nullptr); }, 0},
        {"addToPropArc name",
         [&](MmMolecule*) { return addToPropArc(nullptr, nullptr, 1, 1, 1, values, nullptr), 0; }},
        {"addToPropArc data",
         [](MmMolecule*) { return addToPropArc(nullptr, "X", 3, 1, 4, nullptr, nullptr), 0; }},
        {"addToPropArc texts",
         [](MmMolecule*) { return addToPropArc(nullptr, "X", 3, 1, 8, nullptr, nullptr), 0; }},
        {"addToPropArc rows",
         [&](MmMolecule*) { return addToPropArc(nullptr, "X", -5, -5, 4, values, nullptr), 0; }},
        {"add2proparc_ counts",
         [](MmMolecule*) {
             return add2proparc_(nullptr, "X", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0), 0;
         }},
        {"appendPropArray name", [](MmMolecule*) { return appendPropArray(nullptr, 1, nullptr), 0; }},
        {"appendVec2PropArray", [](MmMolecule*) { return appendVec2PropArray("X", 5, nullptr, nullptr); }},
        {"appendVec2PropArray length",
         [&](MmMolecule*) { return appendVec2PropArray("X", -5, values, nullptr); }},
        {"addPairsToPropArc",
         [](MmMolecule*) { return addPairsToPropArc(nullptr, "X", nullptr, 5, 1, 1, 0), 0; }},
        {"addPairsToPropArc n",
         [&](MmMolecule*) { return addPairsToPropArc(nullptr, "X", values, -5, 1, 1, 0), 0; }},
        {"addpairs2prop_",
         [](MmMolecule*) { return addpairs2prop_("X", nullptr, nullptr, nullptr, nullptr, 1), 0; }},
        {"addvibs2prop_",
         [](MmMolecule*) {
             return addvibs2prop_("X", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0), 0;
         }},
        {"addAttribute", [](MmMolecule*) { return addAttribute(nullptr, "BYATOM", 0), 0; }},
        {"deleteProp", [](MmMolecule*) { return deleteProp(nullptr, nullptr), 0; }},
        {"propDictEntryCount", [](MmMolecule*) { return propDictEntryCount(nullptr) >= 0; }, 1},
        {"propDictEntry", [](MmMolecule*) { return propDictEntry(nullptr, INT_MAX) == nullptr; }, 1},
        {"propDictEntry index", [](MmMolecule*) { return propDictEntry(nullptr, -1) == nullptr; }, 1},
        {"propEntryInfo",
         [](MmMolecule*) { return propEntryInfo(nullptr, nullptr, 0, nullptr, nullptr, nullptr); }, 1},
        {"deleteDprop", [](MmMolecule*) { return deleteDprop(nullptr, nullptr), 0; }},
        {"deletePropDict", [](MmMolecule*) { return deletePropDict(nullptr), 0; }},
        {"deletePropDictSansSTATIC", [](MmMolecule*) { return deletePropDictSansSTATIC(nullptr), 0; }},
        {"propdgetreal8_",
         [](MmMolecule*) { return static_cast<int>(propdgetreal8_("X", nullptr, nullptr, nullptr, 1)); }},
        {"propdgetname_",
         [](MmMolecule*) {
             return propdgetname_("X", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0), 0;
         }},
        {"writePropArc", [](MmMolecule*) { return writePropArc(nullptr, nullptr, nullptr), 0; }},
        {"parsePropArc stream", [](MmMolecule*) { return parsePropArc(nullptr, nullptr, nullptr, nullptr); }},
        {"initPropArc stream", [](MmMolecule*) { return initPropArc(nullptr, nullptr, nullptr, nullptr); }},
        {"getQuotedStr", [](MmMolecule*) { return getQuotedStr(nullptr) == nullptr; }},
        {"guessAtByAtomCnt", [](MmMolecule*) { return guessAtByAtomCnt(nullptr); }},
        {"getvolume_ none",
         [&](MmMolecule*) {
             return getvolume_(nullptr, nullptr, nullptr, nullptr, &value, &value, nullptr, nullptr);
         }},
        {"getvolume_ count",
         [&](MmMolecule*) {
             const int n = -3;
             return getvolume_(&n, values, ints, nullptr, &value, &value, nullptr, nullptr);
         }},
        {"GetCPKVolumeAreaExp count",
         [&](MmMolecule*) {
             const int n = -3;
             return GetCPKVolumeAreaExp(&n, values, ints, nullptr, &value, &value, nullptr);
         }},
        {"getCPKav1at atom",
         [&](MmMolecule*) {
             const int n = 2, atom = 7;
             return getCPKav1at(&n, &atom, values, values, values, values, values, values);
         },
         1},
        {"makeradcheader_", [](MmMolecule*) { return makeradcheader_(nullptr, nullptr); }},
        {"symsearch_ count",
         [&](MmMolecule*) {
             return symsearch_(-2, ints, values, text, ints, ints, ints, values, text, ints, ints, ints,
                               &value, &value);
         }},
        {"center_ count",
         [&](MmMolecule*) {
             const int n = -2;
             return center_(&n, nullptr, values, values), 0;
         }},
        {"prettygroup_", [](MmMolecule*) { return prettygroup_(nullptr, 4), 0; }},
        {"moment_ count",
         [&](MmMolecule*) {
             const int n = -2;
             return moment_(&n, values, &value, values, values), 0;
         }},
        {"is_linear_ count",
         [&](MmMolecule*) {
             const int n = -2;
             return is_linear_(&n, values);
         }},
        {"thermoc group",
         [&](MmMolecule*) {
             return thermoc(nullptr, 1, -3, values, values, &value, 18, 0, 0, 0, 0, 298, 1, 1, &value, &value,
                            &value, ints, nullptr);
         }},
        {"doEonlyMin n",
         [&](MmMolecule*) { return doEonlyMin(0, -1, values, nullptr, 0, nullptr, 1, nullptr); }},
        {"doSimpleMin n",
         [&](MmMolecule*) { return doSimpleMin(0, -1, values, nullptr, 0, nullptr, nullptr); }},
        {"updateHessian n",
         [&](MmMolecule*) {
             int info = 0;
             return updateHessian(-1, 2, values, values, values, values, 1, values, &info), info;
         }},
        {"parLoopSection", [](MmMolecule*) { return parLoopSection(nullptr, 0, 3); }},
        {"parLoopEnd", [](MmMolecule*) { return parLoopEnd(nullptr); }},
        {"launchParThread", [](MmMolecule*) { return launchParThread(nullptr, 0, nullptr, nullptr); }},
        {"getPharm centres", [&](MmMolecule*) { return getPharm(3, nullptr, 0, text) == nullptr; }},
        {"getPharm count", [&](MmMolecule*) { return getPharm(-3, nullptr, 0, text) == nullptr; }},
        {"modPharmRads", [](MmMolecule*) { return modPharmRads(nullptr, 2); }},
        {"releasePharm", [](MmMolecule*) { return releasePharm(nullptr); }},
        {"getCfdMatches",
         [&](MmMolecule*) { return getCfdMatches(nullptr, 0, nullptr, 0, 0, 0, ints, text); }},
        {"getAlignRotx3",
         [](MmMolecule*) {
             return getAlignRotx3(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"alignCoords3 count",
         [&](MmMolecule*) { return alignCoords3(-3, nullptr, 0, 1, &value, &value, values, ints); }},
        {"alignCoordsA count",
         [&](MmMolecule*) {
             return alignCoordsA(-3, 1, 0, nullptr, nullptr, nullptr, 1, nullptr, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr, &value, &value, values, ints, 0);
         }},
        {"getCFDcode", [](MmMolecule*) { return static_cast<int>(getCFDcode(nullptr)); }},
        {"getMasses count", [&](MmMolecule*) { return getMasses(-3, ints, nullptr, values); }},
        {"getMasses elements", [&](MmMolecule*) { return getMasses(3, nullptr, nullptr, values); }},
        {"labelSybyl count", [&](MmMolecule*) { return labelSybyl(-3, ints, ints, text), 0; }},
        {"write_arc path",
         [&](MmMolecule*) {
             return write_arc(nullptr, 1, ints, values, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                              0);
         }},
        {"write_arc count",
         [&](MmMolecule*) {
             return write_arc("careless.arc", -3, ints, values, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0);
         }},
        {"getArchCoords path",
         [&](MmMolecule*) { return getArchCoords(nullptr, 3, values, ints, 0, nullptr, nullptr); }},
        {"getArchCoords count",
         [&](MmMolecule*) { return getArchCoords("careless.arc", -3, values, ints, 0, nullptr, nullptr); }},
        {"loadFFfromFile stream",
         [&](MmMolecule*) {
             int status = 0;
             return loadFFfromFile(nullptr, nullptr, text, 0, &status) == nullptr;
         }},
        {"mmReadFile stream", [&](MmMolecule* m) { return mmReadFile(nullptr, m, text, 9, 0, 0); }},
        {"CreateMolDir", [](MmMolecule*) { return CreateMolDir(nullptr); }},
        {"RemoveMolDir", [](MmMolecule*) { return RemoveMolDir(nullptr); }},
        {"writeMol directory",
         [](MmMolecule* m) { return writeMol(m, nullptr, nullptr, nullptr, nullptr, 1); }},
        {"writeMolInputFile directory",
         [](MmMolecule* m) { return writeMolInputFile(m, nullptr, nullptr, nullptr, 1); }},
        {"shallowDirCopy", [](MmMolecule*) { return shallowDirCopy(nullptr, nullptr, nullptr); }},
        {"updateInuseKeyValue", [](MmMolecule*) { return updateInuseKeyValue(nullptr, nullptr, nullptr); }},
        {"checkInuseAnalysis", [](MmMolecule*) { return checkInuseAnalysis(nullptr) == nullptr; }},
        {"checkInuseTime", [](MmMolecule*) { return checkInuseTime(nullptr, nullptr, nullptr); }},
        {"trimWhiteSpace", [](MmMolecule*) { return trimWhiteSpace(nullptr), 0; }},
        {"getZQParameter", [](MmMolecule*) { return getZQParameter(nullptr); }},
        {"ExecSubmit", [](MmMolecule*) { return ExecSubmit(nullptr, 0, nullptr); }},
        {"privateIO", [](MmMolecule*) { return privateIO(nullptr), 0; }},
        {"DebugTraceMM", [](MmMolecule*) { return DebugTraceMM(nullptr); }},
        {"closeThreadOutput worker", [](MmMolecule*) { return closeThreadOutput(-1, 1); }},
        {"BDformulaParse2 outputs",
         [](MmMolecule* m) { return BDformulaParse2("1+1", nullptr, 0, nullptr, m); }},
        {"IsMethod", [](MmMolecule*) { return IsMethod(nullptr, nullptr); }},
        {"IsTask", [](MmMolecule*) { return IsTask(nullptr, nullptr); }},
        {"IsPrestep", [](MmMolecule*) { return IsPrestep("PREOPT=X", nullptr); }},
        {"ListProp", [](MmMolecule*) { return ListProp(-1) == nullptr && ListProp(INT_MAX) == nullptr; }, 1},
        {"get_subp lines",
         [&](MmMolecule*) {
             return get_subp(nullptr, 3, ints, ints, 0, 0, 0, nullptr, 0, ints, text, ints);
         }},
        {"getTasksU count",
         [&](MmMolecule*) {
             return getTasksU(nullptr, -3, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    // Counts that the host passes by address, left out.
    const std::vector<Row> withoutCounts = {
        {"symaxs_",
         [&](MmMolecule*) {
             return symaxs_(nullptr, ints, values, values, values, text, ints, values, ints, ints, 4), 0;
         }},
        {"symtry_",
         [&](MmMolecule*) {
             return symtry_(nullptr, ints, values, text, ints, values, values, ints, ints, values, values,
                            ints, ints, 4),
                    0;
         }},
        {"center_", [&](MmMolecule*) { return center_(nullptr, nullptr, values, values), 0; }},
        {"moment_", [&](MmMolecule*) { return moment_(nullptr, values, &value, values, values), 0; }},
        {"is_linear_", [&](MmMolecule*) { return is_linear_(nullptr, values); }},
        {"masswt_", [&](MmMolecule*) { return masswt_(nullptr, nullptr, values, values), 0; }},
        {"aclear_", [&](MmMolecule*) { return aclear_(nullptr, values), 0; }},
        {"sprod_", [&](MmMolecule*) { return static_cast<int>(sprod_(nullptr, values, values)); }},
        {"ssqeig_ab_", [&](MmMolecule*) { return ssqeig_ab_(nullptr, values, values), 0; }},
        {"ssqeig_ab1_", [&](MmMolecule*) { return ssqeig_ab1_(nullptr, values, values, values), 0; }},
        {"ssqeig_ab1_ work", [&](MmMolecule*) { return ssqeig_ab1_(&two, values, values, nullptr), 0; }},
        {"vib_freqc_",
         [&](MmMolecule*) {
             return vib_freqc_(nullptr, values, nullptr, values, values, "C1  ", ints, values, 4), 0;
         }},
        {"areal1n_",
         [&](MmMolecule*) {
             return static_cast<int>(areal1n_(values, nullptr, nullptr, values, values, values));
         }},
        {"effbornrad_", [&](MmMolecule*) { return effbornrad_(nullptr, values, values, nullptr) > 0; }},
        {"maxrad_", [&](MmMolecule*) { return maxrad_(nullptr, values, nullptr, values, &value), 0; }},
        {"volume_",
         [&](MmMolecule*) {
             return volume_(values, values, values, values, values, values, nullptr, nullptr, nullptr, ints),
                    0;
         }},
        {"getCPKav1at",
         [&](MmMolecule*) {
             return getCPKav1at(nullptr, nullptr, values, values, values, values, values, values);
         }},
        {"testderf_", [](MmMolecule*) { return testderf_(nullptr, nullptr), 0; }},
        {"stoich_", [&](MmMolecule*) { return stoich_(nullptr, ints, text, nullptr, 16), 0; }},
        {"RandVec3", [](MmMolecule*) { return RandVec3(nullptr), 0; }},
        {"isyb2x_", [](MmMolecule*) { return isyb2x_(nullptr); }, 0},
        {"isyb2an_", [](MmMolecule*) { return isyb2an_(nullptr); }, 0},
        {"check_free_standing", [](MmMolecule*) { return check_free_standing(1, 3, nullptr, nullptr); }, 0},
        {"check_free_standing count", [&](MmMolecule*) { return check_free_standing(0, -3, ints, ints); }, 0},
        {"getxvdw_",
         [&](MmMolecule*) { return getxvdw_(nullptr, nullptr, nullptr, nullptr, &value, &value), 0; }},
    };
    rows.insert(rows.end(), withoutCounts.begin(), withoutCounts.end());
    const std::vector<Row> more = {
        {"getCFDstring buffer", [](MmMolecule*) { return getCFDstring(0xFFFFFFFFu, nullptr) != nullptr; }},
        {"setCLogPModel", [](MmMolecule*) { return setCLogPModel(nullptr, 0); }, 1},
        {"writeCLogPmodel", [](MmMolecule*) { return writeCLogPmodel(nullptr); }, 1},
        {"write_mmv2 stream",
         [&](MmMolecule*) {
             return write_mmv2(nullptr, 1, ints, values, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                               0),
                    0;
         }},
        {"openDebugTrace",
         [](MmMolecule*) { return openDebugTrace(nullptr) == 0 ? (closeDebugTrace(), 0) : 0; }},
        {"SetUp_DynFF arrays",
         [](MmMolecule* m) {
             return SetUp_DynFF(m, nullptr, nullptr, nullptr, nullptr, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0,
                                nullptr, 0);
         }},
        {"CmdList7 texts",
         [&](MmMolecule*) {
             int accepted = 0;
             return CmdList7(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                             nullptr, 0, 1, 0, 0, 0, 0, 1, 0, 0, &accepted, text, 256, nullptr, 0);
         }},
        {"parselevel_",
         [](MmMolecule*) {
             return parselevel_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), 0;
         }},
        {"prettyprintmethod_",
         [&](MmMolecule*) { return prettyprintmethod_(nullptr, nullptr, text, 0, 0, 64), 0; }},
        {"mergeInuseCpuTime", [](MmMolecule*) { return mergeInuseCpuTime(nullptr, nullptr); }},
        {"updateInuseCpuTimeTV", [](MmMolecule*) { return updateInuseCpuTimeTV(nullptr, nullptr, 1); }},
        {"default2DbondLength", [](MmMolecule*) { return default2DbondLength(-1, INT_MAX) >= 1; }, 1},
        {"loadMMFFname type",
         [&](MmMolecule*) { return loadMMFFname(INT_MIN, text) + loadMMFFname(INT_MAX, text); }},
        {"loadMMFFname name", [](MmMolecule*) { return loadMMFFname(1, nullptr); }},
        {"getDefFormalCharge element",
         [](MmMolecule*) {
             return static_cast<int>(getDefFormalCharge(INT_MAX, -1, -1, -1, -1, -1, -1, -1, nullptr));
         }},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    for (const std::string& word : {std::string(), huge}) {
        const std::string n = word.empty() ? " empty" : " long";
        rows.push_back({"propGetCount" + n, [word](MmMolecule*) {
                            return propGetCount(word.c_str(), nullptr, nullptr, nullptr, nullptr);
                        }});
        rows.push_back({"addToPropArc" + n, [word](MmMolecule*) {
                            PropDict* dict = nullptr;
                            addToPropArc(&dict, word.c_str(), 1, 1, 6, nullptr, word.c_str());
                            deletePropDict(&dict);
                            return 0;
                        }});
        rows.push_back({"IsMethod4" + n, [word](MmMolecule*) {
                            char a[64], b[64], c[64], d[64];
                            return IsMethod4(word.c_str(), a, b, c, d);
                        }});
        rows.push_back({"IsPrestep" + n, [word](MmMolecule*) {
                            std::string after(word.size() + 32, ' ');
                            return IsPrestep(("PREOPT=" + word).c_str(), after.data());
                        }});
        rows.push_back(
            {"getCFDcode" + n, [word](MmMolecule*) { return static_cast<int>(getCFDcode(word.c_str())); }});
        rows.push_back({"BDformulaParse2" + n,
                        [word](MmMolecule* m) {
                            double result = 0;
                            char out[256];
                            return BDformulaParse2(word.c_str(), out, 0, &result, m);
                        },
                        std::nullopt, Stage::Ran});
        rows.push_back({"getZQParameter" + n, [word](MmMolecule*) { return getZQParameter(word.c_str()); }});
        rows.push_back({"privateIO" + n, [word](MmMolecule*) { return privateIO(word.c_str()), 0; }});
    }
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, NullAddressesOfTheByReferenceFunctions)
{
    static double values[4];
    static char text[64];
    static const double point[3] = {1, 0, 0};
    const int eight = 8, never = 0, refused = -1;
    const auto isNan = [](double value) { return std::isnan(value) ? 1 : 0; };
    const std::vector<Row> rows = {
        {"maxbfn_", [](MmMolecule*) { return maxbfn_(nullptr); }, -1},
        {"readradii_ radii", [&](MmMolecule*) { return readradii_(nullptr, &eight), 0; }, 0},
        {"readradii_ count",
         [](MmMolecule*) {
             values[0] = -3;
             readradii_(values, nullptr);
             return static_cast<int>(values[0]);
         },
         -3},
        {"zqsleep_", [](MmMolecule*) { return zqsleep_(nullptr), 0; }, 0},
        {"complainw_", [](MmMolecule*) { return complainw_(nullptr), 0; }, 0},
        {"memget_", [](MmMolecule*) { return memget_(nullptr) == nullptr; }, 1},
        {"memgrab_ words", [&](MmMolecule*) { return memgrab_(nullptr, "x", &never) == nullptr; }, 1},
        {"memgrab_ stop", [&](MmMolecule*) { return memgrab_(&refused, "x", nullptr) == nullptr; }, 1},
        {"printd_", [](MmMolecule*) { return printd_("%f", nullptr, 2); }, 0},
        {"printi_", [](MmMolecule*) { return printi_("%d", nullptr, 2); }, 0},
        {"printe_", [](MmMolecule*) { return printe_("%e", nullptr, 2); }, 0},
        {"printes_", [](MmMolecule*) { return printes_("%e", nullptr, 2); }, 0},
        {"exitzq_", [](MmMolecule*) { return exitzq_(nullptr), 0; }},
        {"exitzqs_", [](MmMolecule*) { return exitzqs_(nullptr, "careless", 8), 0; }},
        {"FORT_EXIT", [](MmMolecule*) { return static_cast<int>(FORT_EXIT(nullptr)); }},
        {"datestr_ buffer",
         [](MmMolecule*) {
             int length = -1;
             datestr_(nullptr, &length, 30);
             return length;
         },
         0},
        {"datestr_ length", [](MmMolecule*) { return datestr_(text, nullptr, 30), text[0] != '\0'; }, 1},
        {"do_bzero_ count", [](MmMolecule*) { return do_bzero_(nullptr, values), 0; }, 0},
        {"do_bzero_ buffer", [&](MmMolecule*) { return do_bzero_(&eight, nullptr), 0; }, 0},
        {"dobzero_", [&](MmMolecule*) { return dobzero_(&eight, nullptr), dobzero_(nullptr, values), 0; }, 0},
        {"do_bzero__",
         [&](MmMolecule*) { return do_bzero__(&eight, nullptr), do_bzero__(nullptr, values), 0; }, 0},
        {"vangle3d_ point",
         [&](MmMolecule*) {
             double angle = 0;
             vangle3d_(point, nullptr, point, &angle);
             return isNan(angle);
         },
         1},
        {"vangle3d_ angle", [](MmMolecule*) { return vangle3d_(point, point, point, nullptr), 0; }, 0},
        {"vdihedrald_ point",
         [&](MmMolecule*) {
             double angle = 0;
             vdihedrald_(point, point, nullptr, point, &angle);
             return isNan(angle);
         },
         1},
    };
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, EngineRoutinesWithoutTheirRecordOrArrays)
{
    static double v[64];
    static int k[64];
    static const int three = 3, zero = 0, minusOne = -1;
    const auto isNan = [](double value) { return std::isnan(value) ? 1 : 0; };
    const std::vector<Row> rows = {
        {"calceg_ record",
         [](MmMolecule*) { return calceg_(&three, v, v, v, v, k, k, &zero, k, nullptr), 0; }},
        {"calceg_ energies",
         [](MmMolecule*) { return calceg_(&three, v, nullptr, v, v, k, k, &zero, k, nullptr), 0; }},
        {"calcHD", [](MmMolecule*) { return calcHD(&three, v, v, v, v, nullptr), 0; }},
        {"numerhdp_", [](MmMolecule*) { return numerhdp_(3, v, v, v, v, v, v, nullptr), 0; }},
        {"calcPat", [](MmMolecule*) { return calcPat(&three, v, v, k, k, nullptr); }, -1},
        {"copy2a", [](MmMolecule*) { return copy2a(k, k, v, nullptr), 0; }},
        {"copy2aOLD", [](MmMolecule*) { return copy2aOLD(k, k, v, nullptr), 0; }},
        {"copy2aNEW", [](MmMolecule*) { return copy2aNEW(k, v, v, nullptr), 0; }},
        {"copy2aNEW2", [](MmMolecule*) { return copy2aNEW2(k, v, v, nullptr), 0; }},
        {"moveatoms_", [](MmMolecule*) { return moveatoms_(&three, v, v, v, v, nullptr), 0; }},
        {"moveatoms2_", [](MmMolecule*) { return moveatoms2_(&three, v, v, v, v, nullptr), 0; }},
        {"calgdp_", [&](MmMolecule*) { return isNan(calgdp_(&three, v, v, v, v, nullptr)); }, 1},
        {"tidysymint_", [](MmMolecule*) { return tidysymint_(&three, v, nullptr), 0; }},
        {"calc_gnxn_ count",
         [](MmMolecule*) { return calc_gnxn_(nullptr, v, v, v, v, v, v, v, v, nullptr), 0; }},
        {"calc_gnxn_ negative",
         [](MmMolecule*) { return calc_gnxn_(&minusOne, v, v, v, v, v, v, v, v, nullptr), 0; }},
        {"outer2_",
         [](MmMolecule*) {
             k[0] = -7;
             outer2_(3, v, v, v, k, 100, 1e-6, 1e-6, 1e-6, 0, 0, 0, k + 1, 0, 10, nullptr, nullptr);
             return k[0];
         },
         1},
        {"inner1_",
         [](MmMolecule*) {
             return inner1_(3, k, 10, k, k, 0, 0.5, 0, 64, v, v, v, v, v, v, v, v, k, k, k, k, v, k, v, v, v,
                            v, v, v, v, k, 0, 0, 0, nullptr),
                    0;
         }},
        {"inner2_",
         [](MmMolecule*) {
             return inner2_(3, k, 10, k, 0, 64, 0.1, v, v, v, v, v, v, k, k, k, k, v, k, v, v, v, v, 0,
                            nullptr),
                    0;
         }},
        {"inner_",
         [](MmMolecule*) {
             return inner_(nullptr, k, &three, &three, k, &zero, nullptr, &three, nullptr, nullptr, v, v, v,
                           v, k, k, k, k, v, k, v, v, v, v, v, &zero, v, v, v, v, v, &zero, v, v, v, v, &zero,
                           &zero, &zero, &zero, nullptr, nullptr, nullptr),
                    0;
         }},
        {"ourhdp_",
         [](MmMolecule*) { return ourhdp_(&three, v, v, v, v, v, &zero, v, nullptr, nullptr), 0; }},
        {"linesearchg_",
         [](MmMolecule*) {
             return linesearchg_(&three, v, v, v, v, v, v, v, v, v, v, v, &three, k, v, k, &zero, nullptr,
                                 nullptr),
                    0;
         }},
        {"linesearcht_",
         [](MmMolecule*) {
             return linesearcht_(&three, v, v, v, v, v, v, &three, v, v, k, v, k, &zero, &zero, &zero,
                                 nullptr),
                    0;
         }},
        {"freeMerckPars", [](MmMolecule*) { return freeMerckPars(nullptr), 0; }},
        {"setUFFangPars", [](MmMolecule*) { return setUFFangPars(nullptr, 0, 109.5, 1), 0; }},
        {"mallocBondTable width", [](MmMolecule*) { return mallocBondTable(10, 2, 1.0f) == nullptr; }, 1},
        {"freeBondTable", [](MmMolecule*) { return freeBondTable(nullptr), 0; }},
        {"fingerPrintIsomer bonds", [](MmMolecule*) { return fingerPrintIsomer(3, nullptr, k, v, k) != 0; },
         1},
        {"fingerPrintIsomer arrays",
         [](MmMolecule*) {
             MmBondTable* table = mallocBondTable(4, 6, 1.0f);
             const int answer = fingerPrintIsomer(3, table, nullptr, nullptr, nullptr);
             freeBondTable(table);
             return answer != 0;
         },
         1},
        {"fingprint_", [](MmMolecule*) { return fingprint_(nullptr, nullptr, k, v, k), 0; }},
        {"orderAtoms4Groups",
         [](MmMolecule*) {
             MmBondTable* table = mallocBondTable(4, 6, 1.0f);
             const int answer =
                 orderAtoms4Groups(table, 3, nullptr, k, k, k, k, k, k, k, k, nullptr, nullptr);
             freeBondTable(table);
             return answer != 0;
         },
         1},
        {"dupBondTable", [](MmMolecule*) { return dupBondTable(nullptr) == nullptr; }, 1},
        {"clearBondTable", [](MmMolecule*) { return clearBondTable(nullptr), 0; }},
        {"add_bondType_ table", [](MmMolecule*) { return add_bondType_(nullptr, &three, &three, &three); },
         1},
        {"add_bondTypeC table", [](MmMolecule*) { return add_bondTypeC(nullptr, 0, 1, 1); }, 1},
        {"add1Bond_ table", [](MmMolecule*) { return add1Bond_(nullptr, &three, &three, &three); }, 1},
        {"del_bond_ table", [](MmMolecule*) { return del_bond_(nullptr, &three, &three); }, 0},
        {"connected_atoms_ table", [](MmMolecule*) { return connected_atoms_(nullptr, &three, k, k); }, 1},
        {"isConnc table", [](MmMolecule*) { return isConnc(nullptr, 0, 1); }, 0},
        {"isConn_ table", [](MmMolecule*) { return isConn_(nullptr, &three, &three); }, 0},
        {"bond tables at the edges",
         [](MmMolecule*) {
             MmBondTable* table = mallocBondTable(4, 4, 1.0f);
             int answers = 0;
             for (const int atom : {0, -1, INT_MIN, INT_MAX, 1000}) {
                 const int one = 1;
                 int count = 0;
                 answers += add_bondType_(table, &one, &atom, &one) == 12;
                 answers += add1Bond_(table, &atom, &one, &one) == 12;
                 answers += del_bond_(table, &atom, &one) == 0;
                 answers += isConn_(table, &atom, &one) == 0;
                 answers += connected_atoms_(table, &atom, &count, k) == 12 && count == 0;
             }
             for (const int atom : {-1, INT_MIN, INT_MAX, 999}) {
                 answers += add_bondTypeC(table, atom, 0, 1) == 12;
                 answers += isConnc(table, atom, atom) == 0;
             }
             freeBondTable(table);
             return answers;
         },
         33},
        {"initForces", [](MmMolecule*) { return initForces(nullptr, v, v, v, v, v, 0.001, 3, 3); }, 1},
        {"initForces before a set-up",
         [](MmMolecule* m) { return initForces(m, v, v, v, v, v, 0.001, 3, 3); }, 1},
        {"wrapMolecule", [](MmMolecule*) { return wrapMolecule(nullptr, v, v, k), 0; }},
        {"wrapMolecule margins",
         [](MmMolecule* m) {
             const double margins[3] = {NAN, 1, INFINITY};
             k[0] = -7;
             wrapMolecule(m, nullptr, margins, k);
             wrapMolecule(m, v, nullptr, k);
             return k[0];
         },
         -7},
        {"wrapMolecule coordinates",
         [](MmMolecule* m) {
             double xyz[3 * atomCount];
             const double margins[3] = {1, 1, 1};
             std::fill_n(xyz, 3 * atomCount, NAN);
             k[0] = -7;
             wrapMolecule(m, xyz, margins, k);
             return k[0];
         },
         -7},
        {"init_FF", [](MmMolecule*) { return init_FF(nullptr), 0; }},
        {"mmSanityCheck", [](MmMolecule*) { return mmSanityCheck(nullptr); }, 1},
        {"CompareAndCopyRanges", [](MmMolecule*) { return CompareAndCopyRanges(nullptr); }, 1},
        {"doMinimize", [](MmMolecule*) { return doMinimize(nullptr); }, 1},
        {"doPBCminWrapper", [](MmMolecule*) { return doPBCminWrapper(nullptr, 1); }, 1},
        {"singlePtCorrection", [](MmMolecule*) { return singlePtCorrection(nullptr); }, 1},
        {"destroy_FF", [](MmMolecule*) { return destroy_FF(nullptr); }, 1},
        {"generateOrderingInfo", [](MmMolecule*) { return generateOrderingInfo(nullptr); }, 1},
        {"sortIntoChargeGroups", [](MmMolecule*) { return sortIntoChargeGroups(nullptr, 3); }, 1},
        {"testConstraints",
         [](MmMolecule*) { return testConstraints(nullptr, nullptr, 0, 1, 0, 0, 0, 0, nullptr, nullptr); },
         1},
        {"findRHSatoms molecule", [](MmMolecule*) { return findRHSatoms(nullptr, 1, 0, 1, -1, -1, k); }, 1},
        {"findRHSatoms out", [](MmMolecule* m) { return findRHSatoms(m, 1, 0, 1, -1, -1, nullptr); }, 1},
        {"findRHSatoms atoms",
         [](MmMolecule* m) {
             int answers = 0;
             for (const int atom : {-1, atomCount, INT_MAX, INT_MIN})
                 answers += findRHSatoms(m, 1, 0, atom, -1, -1, k) != 0 &&
                            findRHSatoms(m, 1, atom, 0, -1, -1, k) != 0;
             return answers;
         },
         4},
        {"getIdenticalAts",
         [](MmMolecule* m) {
             int count = -7;
             getIdenticalAts(nullptr, 0, k, &count);
             for (const int atom : {-1, atomCount, INT_MAX, INT_MIN})
                 getIdenticalAts(m, atom, k, &count);
             getIdenticalAts(m, 0, k, nullptr);
             return count;
         },
         0},
        {"printSMIRC", [](MmMolecule*) { return printSMIRC(nullptr, 0, 0, k, 0), 0; }},
        {"printSMIRC2", [](MmMolecule*) { return printSMIRC2(nullptr, 0, k, 0), 0; }},
        {"readKeys",
         [](MmMolecule*) {
             return readKeys("OPT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) !=
                    0;
         },
         1},
        {"getKeys",
         [](MmMolecule*) {
             return getKeys(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) != 0;
         },
         1},
        {"getPatNum", [](MmMolecule*) { return getPatNum(nullptr, nullptr); }, 0},
        {"parseAmberTypes",
         [](MmMolecule*) { return parseAmberTypes(nullptr, nullptr, k, k, k, k, nullptr); }, 0},
    };
    expectAllSurvive(rows);
}

// Rows made from a routine's own signature: one with sound arguments, then one for each argument spoilt on
// its own (a null pointer, NaN or an infinity for a number, a negative or the lowest value for a count), and
// one with every floating-point array filled with NaN, and one with infinities. Sound arguments are small:
// counts and indices of 3, also by address, arrays of zeros large enough for them, the text "X".
enum class Spoil { Nothing, Argument, NanArrays, InfArrays };

struct Plan {
    Spoil spoil = Spoil::Nothing;
    std::size_t argument = 0;
    int choice = 0;
    bool realHandles = false; ///< the molecule's own records in place of NULL handles
};

template <class T>
constexpr bool isCallback = std::is_pointer_v<T>&& std::is_function_v<std::remove_pointer_t<T>>;

template <class T>
constexpr bool isMolecule =
    std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, MmMolecule>&& std::is_pointer_v<T>;

/// How many spoilt forms an argument of type T has.
template <class T>
constexpr int spoilsOf()
{
    if constexpr (isCallback<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return 1;
    else if constexpr (std::is_floating_point_v<T>)
        return 3;
    else if constexpr (std::is_same_v<T, char> || std::is_unsigned_v<T>)
        return 1;
    else
        return 2;
}

/// The records that a host holds by handle only. Their sound value is NULL, since zeros are no record.
template <class T>
constexpr bool isHandle =
    std::is_same_v<T, MmForceField> || std::is_same_v<T, MmBondTable> || std::is_same_v<T, MmPairList> ||
    std::is_same_v<T, MmAtomTreeNode> || std::is_same_v<T, MmHintTable> || std::is_same_v<T, MmJobSettings> ||
    std::is_same_v<T, MmRangeTable> || std::is_same_v<T, MmRingData> || std::is_same_v<T, MmAtomSignatures> ||
    std::is_same_v<T, MmRunFlags> || std::is_same_v<T, MmRunFlags2> || std::is_same_v<T, MmTypeDict> ||
    std::is_same_v<T, PropDict> || std::is_same_v<T, PropEntry> || std::is_same_v<T, pharmacaphore> ||
    std::is_same_v<T, ParLoopInfo> || std::is_same_v<T, XtraMolInfo> || std::is_same_v<T, MmContactList> ||
    std::is_same_v<T, MmInternalCoordinates> || std::is_same_v<T, MmFFoverride> ||
    std::is_same_v<T, MmFFoverrideList> || std::is_same_v<T, MmConformerList> ||
    std::is_same_v<T, MmQuotientGraph> || std::is_same_v<T, MmParameterFile>;

/// The force field whose parameter set, read from the installation's file, stands for a real one.
const char* realParameterFamily = "MMFF94";

MmParameterFile* readParameterSet(const char* family)
{
    MmParameterFile* pf = mallocParameterFile(family, nullptr);
    if (std::string_view(family) == "AMBER")
        famberb0(pf, nullptr, nullptr, 1 << 23, 1 << 14, nullptr, "");
    else if (std::string_view(family) == "CHARMM")
        fcharmm0(pf, nullptr, nullptr, 0);
    else
        fmerckb0(pf, nullptr, nullptr, 0, 0, 0);
    return pf;
}

template <class T>
constexpr bool isNumberArray =
    std::is_pointer_v<T>&& std::is_floating_point_v<std::remove_cv_t<std::remove_pointer_t<T>>>;

/// The arguments of one call: each pointer gets a zeroed region of its own.
class Arguments {
public:
    Arguments(const Plan& plan, MmMolecule* m) : plan_(plan), molecule_(m)
    {
        regions_.assign(regionCount * regionBytes / sizeof(double), 0.0);
    }
    ~Arguments()
    {
        if (stream_)
            std::fclose(stream_);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    template <class T>
    T get(std::size_t index)
    {
        const bool spoilt = plan_.spoil == Spoil::Argument && plan_.argument == index;
        if constexpr (isCallback<T>)
            return nullptr;
        else if constexpr (std::is_pointer_v<T>)
            return spoilt ? nullptr : pointer<T>(index);
        else if constexpr (std::is_floating_point_v<T>) {
            constexpr T bad[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                                 -std::numeric_limits<T>::infinity()};
            return spoilt ? bad[plan_.choice] : T(1);
        } else if constexpr (std::is_same_v<T, char>)
            return spoilt ? '\0' : 'x';
        else if constexpr (std::is_unsigned_v<T>)
            return spoilt ? std::numeric_limits<T>::max() : T(3);
        else {
            const T bad[] = {T(-1), std::numeric_limits<T>::min()};
            return spoilt ? bad[plan_.choice] : T(3);
        }
    }

private:
    static constexpr std::size_t regionCount = 32, regionBytes = 1 << 16, soundIntegers = 64;

    void* region(std::size_t index)
    {
        return regions_.data() + index % regionCount * (regionBytes / sizeof(double));
    }

    template <class T>
    T pointer(std::size_t index)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (isMolecule<T>)
            return molecule_;
        else if constexpr (isHandle<Pointee>)
            return plan_.realHandles ? const_cast<T>(realHandle<Pointee>()) : nullptr;
        else if constexpr (std::is_same_v<Pointee, FILE>) {
            if (!stream_)
                stream_ = std::tmpfile();
            return stream_;
        } else if constexpr (std::is_same_v<Pointee, char>) {
            // A text "X", followed by zeros for a routine that reads a fixed number of bytes.
            auto* text = static_cast<char*>(region(index));
            text[0] = std::is_const_v<std::remove_pointer_t<T>> ? 'X' : '\0';
            return text;
        } else if constexpr (std::is_pointer_v<Pointee> &&
                             std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Pointee>>, char>) {
            // Program arguments and lists of texts end with a null pointer; a routine may cut them in place.
            static char program[8], word[8], number[8];
            static char* texts[] = {program, word, number, nullptr, nullptr};
            std::strcpy(program, "zq"), std::strcpy(word, "X"), std::strcpy(number, "1.5");
            texts[0] = program, texts[1] = word, texts[2] = number, texts[3] = texts[4] = nullptr;
            return const_cast<T>(texts);
        } else if constexpr (isMolecule<Pointee>) {
            return &molecule_;
        } else if constexpr (std::is_void_v<Pointee>)
            return region(index);
        else {
            auto* typed = static_cast<Pointee*>(region(index));
            // Counts and indices that a routine takes by address are 3 as well.
            if constexpr (std::is_same_v<Pointee, int>)
                std::fill_n(typed, soundIntegers, 3);
            if constexpr (std::is_floating_point_v<Pointee>) {
                if (plan_.spoil == Spoil::NanArrays || plan_.spoil == Spoil::InfArrays)
                    std::fill_n(typed, regionBytes / sizeof(Pointee),
                                plan_.spoil == Spoil::NanArrays ? std::numeric_limits<Pointee>::quiet_NaN()
                                                                : std::numeric_limits<Pointee>::infinity());
            }
            return typed;
        }
    }

    /// The record that the molecule's job left, and what hangs from it; a pair list of the atom pairs 1-2 and
    /// 2-3. Nothing is released, since a row's routine may release it, and the row's child ends anyway.
    template <class Handle>
    Handle* realHandle()
    {
        if constexpr (std::is_same_v<Handle, MmForceField>)
            return getMmForceField(molecule_);
        else if constexpr (std::is_same_v<Handle, MmRingData>)
            return const_cast<MmRingData*>(getMmRingData(getMmForceField(molecule_)));
        else if constexpr (std::is_same_v<Handle, MmPairList>) {
            MmPairList* list = mallocPairList(0, atomCount);
            addPair(list, 0, 1), addPair(list, 1, 2);
            return list;
        } else if constexpr (std::is_same_v<Handle, MmAtomSignatures>)
            return mallocAtomSignatures(molecule_);
        else if constexpr (std::is_same_v<Handle, PropDict>)
            return getMMpropDict(molecule_);
        else if constexpr (std::is_same_v<Handle, MmParameterFile>)
            return readParameterSet(realParameterFamily);
        else
            return nullptr;
    }

    Plan plan_;
    MmMolecule* molecule_;
    std::vector<double> regions_;
    FILE* stream_ = nullptr;
};

template <class R>
int answerOf(R answer)
{
    if constexpr (std::is_pointer_v<R>)
        return answer != nullptr;
    else if constexpr (std::is_floating_point_v<R>)
        return std::isfinite(answer) ? 1 : 0;
    else
        return static_cast<int>(answer);
}

template <class R, class... P, std::size_t... I>
int callWith(R (*routine)(P...), const Plan& plan, MmMolecule* m, std::index_sequence<I...>)
{
    Arguments arguments(plan, m);
    if constexpr (std::is_void_v<R>) {
        routine(arguments.get<P>(I)...);
        return 0;
    } else
        return answerOf(routine(arguments.get<P>(I)...));
}

template <class R, class... P, std::size_t... I>
int callWith(R (*routine)(P..., ...), const Plan& plan, MmMolecule* m, std::index_sequence<I...>)
{
    Arguments arguments(plan, m);
    if constexpr (std::is_void_v<R>) {
        routine(arguments.get<P>(I)...);
        return 0;
    } else
        return answerOf(routine(arguments.get<P>(I)...));
}

/// Which numbers that are not finite a routine's header promises to refuse: those in its arrays, those it
/// takes by value, or both.
enum class Finite { Unchecked, Arrays, Values, All };

/// What a routine's header promises to answer when it refuses a call, and the pointers (counted from 1) that
/// it refuses when they are NULL. The handles of generated rows are NULL, so a routine that needs one of its
/// handles refuses every row. `counted` names the integer arguments (counts, atom numbers, indices) whose
/// spoilt values, -1, the lowest int and the unsigned maximum, it refuses; `countAnswer` is what it answers
/// to them where that is not the refusal value, such as 0 for a count that means "nothing to do".
struct Promise {
    int answer; ///< as answerOf gives it: 0 for NULL or NaN
    std::vector<std::size_t> needed;
    Finite finite = Finite::Unchecked;
    std::vector<std::size_t> counted = {};
    std::optional<int> countAnswer = std::nullopt;
};

/// Every pointer of the routine.
const std::vector<std::size_t> every = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

template <class Routine, class... P>
std::vector<Row> rowsFrom(const std::string& name, Routine routine, const Promise* promise)
{
    constexpr std::size_t count = sizeof...(P);
    const Stage stage =
        (isMolecule<P> || ...) || (isMolecule<std::remove_cv_t<std::remove_pointer_t<P>>> || ...)
            ? Stage::Built
            : Stage::None;
    const auto row = [&](const std::string& what, Plan plan, std::optional<int> expected) {
        return Row{
            name + " " + what,
            [=](MmMolecule* m) { return callWith(routine, plan, m, std::make_index_sequence<count>{}); },
            expected, stage};
    };
    constexpr int spoils[] = {spoilsOf<P>()..., 0};
    constexpr bool pointers[] = {std::is_pointer_v<P>..., false};
    constexpr bool handles[] = {isHandle<std::remove_cv_t<std::remove_pointer_t<P>>>..., false};
    constexpr bool reals[] = {std::is_floating_point_v<P>..., false};
    const auto needed = [&](std::size_t argument) {
        return promise && pointers[argument] &&
               std::ranges::find(promise->needed, argument + 1) != promise->needed.end();
    };
    bool needsAHandle = false;
    for (std::size_t argument = 0; argument < count; ++argument)
        needsAHandle = needsAHandle || (handles[argument] && needed(argument));
    const auto refused = [&](bool when) {
        return promise && (needsAHandle || when) ? std::optional(promise->answer) : std::nullopt;
    };
    constexpr bool integers[] = {(std::is_integral_v<P> && !std::is_same_v<P, char>)..., false};
    const auto countRefused = [&](std::size_t argument) -> std::optional<int> {
        if (!promise || needsAHandle || !integers[argument] ||
            std::ranges::find(promise->counted, argument + 1) == promise->counted.end())
            return std::nullopt;
        return promise->countAnswer.value_or(promise->answer);
    };
    const Finite finite = promise ? promise->finite : Finite::Unchecked;
    std::vector<Row> rows = {row("sound", {}, refused(false))};
    for (std::size_t argument = 0; argument < count; ++argument) {
        const bool finiteValue = reals[argument] && (finite == Finite::Values || finite == Finite::All);
        const std::optional<int> expected =
            countRefused(argument) ? countRefused(argument) : refused(needed(argument) || finiteValue);
        for (int choice = 0; choice < spoils[argument]; ++choice)
            rows.push_back(
                row("argument " + std::to_string(argument + 1) + " spoilt " + std::to_string(choice + 1),
                    {Spoil::Argument, argument, choice}, expected));
    }
    if ((isNumberArray<P> || ...)) {
        const bool arrays = finite == Finite::Arrays || finite == Finite::All;
        rows.push_back(row("NaN arrays", {Spoil::NanArrays}, refused(arrays)));
        rows.push_back(row("Inf arrays", {Spoil::InfArrays}, refused(arrays)));
    }
    return rows;
}

/// What a routine that takes records by handle must answer to a missing record or array, or to numbers that
/// are not finite, and which of its arguments may be NULL (counted from 1).
struct Refusal {
    int answer;
    std::vector<std::size_t> optional = {};
    bool readsNumbers = true; ///< whether its floating-point arrays are input that it checks
};

/// Rows made as by rowsFrom, but on a molecule whose job ran, with its own records by handle: the sound
/// call, then each argument spoilt alone. A spoilt handle or array, and arrays of NaN or of infinities,
/// must answer the refusal.
template <class Routine, class... P>
std::vector<Row> rowsWithRecords(const std::string& name, Routine routine, const Refusal& refusal)
{
    constexpr std::size_t count = sizeof...(P);
    const auto row = [&](const std::string& what, Plan plan, std::optional<int> expected) {
        plan.realHandles = true;
        return Row{
            name + " with its records " + what,
            [=](MmMolecule* m) { return callWith(routine, plan, m, std::make_index_sequence<count>{}); },
            expected, Stage::Ran};
    };
    std::vector<Row> rows = {row("sound", {}, std::nullopt)};
    constexpr int spoils[] = {spoilsOf<P>()..., 0};
    constexpr bool pointers[] = {std::is_pointer_v<P>..., false};
    for (std::size_t argument = 0; argument < count; ++argument)
        for (int choice = 0; choice < spoils[argument]; ++choice) {
            const bool mayBeNull =
                std::ranges::find(refusal.optional, argument + 1) != refusal.optional.end();
            const std::optional<int> expected =
                pointers[argument] && !mayBeNull ? std::optional(refusal.answer) : std::nullopt;
            rows.push_back(
                row("argument " + std::to_string(argument + 1) + " spoilt " + std::to_string(choice + 1),
                    {Spoil::Argument, argument, choice}, expected));
        }
    if ((isNumberArray<P> || ...)) {
        const std::optional<int> expected =
            refusal.readsNumbers ? std::optional(refusal.answer) : std::nullopt;
        rows.push_back(row("NaN arrays", {Spoil::NanArrays}, expected));
        rows.push_back(row("Inf arrays", {Spoil::InfArrays}, expected));
    }
    return rows;
}

/// What the headers promise to answer to a call that they refuse: a NULL molecule, record or array where none
/// is optional, numbers that are not finite where they say so, and negative counts and atoms outside the
/// molecule. The routines that are missing here promise no refusal (they answer nothing, or nothing that
/// tells a refusal apart), and their rows only have to live.
const Promise* promiseOf(std::string_view name)
{
    static const std::map<std::string_view, Promise> promises = {
        // molecule.h: a NULL molecule answers 1, or the failure value named.
        {"checkMmSanity", {1, {1}}},
        {"convertMmFolds", {1, {1}}},
        {"delMmBond", {0, {1}, Finite::Unchecked, {2, 3}}}, // no such bond: 0
        {"doMMprops", {1, {1}}},
        {"generateMultiBonds", {1, {1}}},
        {"getMMpropDict", {0, {1}}},
        {"getMmAtom", {-1, {1, 3}, Finite::Unchecked, {2}}},
        {"getMmAtomProp", {1, {1, 4}, Finite::Unchecked, {2, 3}}},
        {"getMmSmallRings", {1, {1, 2}}},
        {"indexByLabel", {-1, {1, 2}}},
        {"modInputBond", {-1, {1}, Finite::Unchecked, {2, 3, 4}}},
        {"modMmAtom", {1, {1}, Finite::Arrays, {2}}},
        {"remapFrozenAts", {1, {1}, Finite::Unchecked, {2}}},
        {"resetMmCons", {1, {1}, Finite::Unchecked, {2}}},
        {"setMmAtom", {1, {1, 6}, Finite::Arrays, {2, 3}}},
        {"setMmAtomFold", {1, {1}, Finite::Unchecked, {2}}},
        {"setMmBond", {1, {1}, Finite::Unchecked, {2, 3}, 999}}, // ids that are not two atoms: 999
        {"setMmBondFold", {1, {1}, Finite::Unchecked, {2}}},
        {"setMmCons", {1, {1}, Finite::Unchecked, {2, 3, 4, 5}}},
        {"setMmDynCons", {1, {1}, Finite::Unchecked, {2, 3, 4, 5}}},
        {"setMmFileNames", {1, {1}}},
        {"setMmKeys", {1, {1}}},
        {"setMmProp", {1, {1, 2}, Finite::Unchecked, {3, 4}}},
        // keywords.h
        {"parseDebugPrint", {1, {1}}},
        {"prettyMechMethodName", {1, {1, 2}}},
        {"setCLogPModel", {1, {1}}},
        {"writeCLogPmodel", {1, {1}}},
        // run.h
        {"finishMmMinimize", {1, {1}}},
        {"mechWrapper", {1, {1}}},
        {"startMmMinimize", {1, {1}}},
        {"startMmMinimize3", {1, {1}}},
        {"startMmMinimizeA", {1, {1}}},
        {"MM_destroy_shared", {1, {1}}},
        {"MM_finish_shared", {1, {1}}},
        // conformers.h
        {"checkGeom", {1, {1}}},
        {"getSim", {0, {1, 2, 3}}},
        {"doMech", {1, {1}}},
        // bond_rotation.h
        {"BR_selectBR", {0, {1}}},
        {"BR_selectBR2", {0, {1}}},
        {"BR_setAtom", {1, {1}}},
        {"BR_setBond", {1, {1}}},
        {"aromatizeSimpleRings", {1, {1}}},
        // dynamics.h
        {"SetUp_DynFF", {1, {1, 2, 3, 4, 5}}},
        {"doDynamics", {1, {1}}},
        {"initForces", {1, {1, 3, 4, 5, 6}, Finite::All}},
        // pharmacophore.h: positions that are not finite are refused with 1, or NULL from getPharm.
        {"alignCoords3", {1, {}, Finite::Unchecked, {1}}},
        {"alignCoords4", {1, {}, Finite::Unchecked, {1}}},
        {"alignCoordsA", {1, {}, Finite::Arrays, {1}}},
        {"getAlignRotx", {1, {1}}},
        {"getAlignRotxConf", {1, {1}, Finite::Unchecked, {2}}},
        {"getPharm", {0, {2}, Finite::Unchecked, {1}}},
        {"setMMcfd2", {1, {1}, Finite::Arrays}},
        {"setMmCfd", {1, {1}, Finite::Arrays, {11}}},
        {"setMmCfdT", {1, {1}, Finite::Unchecked, {5}}},
        {"setMmPharm", {1, {1}, Finite::Arrays}},
        {"setMmStructureTemplateCenter", {1, {1, 2}, Finite::Arrays}},
        {"setMmStructureTemplateMap", {1, {1}}},
        {"setMmStructureTemplateSegment", {1, {1}}},
        // minimizers.h
        {"doEonlyMin", {1, {3, 4}}},
        {"doUmin", {1, {3, 4}}},
        // volume.h
        {"GetCPKVolumeAreaExp", {0, {1, 2, 3, 4, 5, 6}, Finite::Arrays}},
        {"getCPKav1at", {1, {}, Finite::Arrays}},
        {"getvolume_", {1, {1, 2, 3, 4, 5, 6}, Finite::Arrays}},
        // solvation.h: missing arrays answer NaN.
        {"areal1n_", {0, every}},
        {"areal1n_sp_", {0, every}},
        {"effbornrad_", {0, every}},
        {"effbornrad_sp_", {0, every}},
        // vibrations.h
        {"is_linear_", {0, {2}}},
        {"sprod_", {0, {2, 3}}},
        // vectors.h: a NULL array answers NaN, or 0 where the answer is success.
        {"V_Mag", {0, every}},
        {"V_Magd", {0, every}},
        {"V_SMag", {0, every}},
        {"V_SMagd", {0, every}},
        {"V_Norm", {0, every}},
        {"V_Normd", {0, every}},
        {"V_Norm4", {0, every}},
        {"V_Norm4d", {0, every}},
        {"V_Normt", {0, every}},
        {"V_Normtd", {0, every}},
        {"V_Dot", {0, every}},
        {"V_Dotd", {0, every}},
        {"V_Dot4", {0, every}},
        {"V_Dot4d", {0, every}},
        {"V_Normal", {0, every}},
        {"V_Normald", {0, every}},
        {"V_Perp", {0, every}},
        {"V_Perpd", {0, every}},
        {"V_Dist", {0, every}},
        {"V_Distd", {0, every}},
        {"V_Distsq", {0, every}},
        {"V_Distsqd", {0, every}},
        {"V_DistPlane", {0, every}},
        {"V_DistPlaned", {0, every}},
        {"V_Angle", {0, every}},
        {"V_Angled", {0, every}},
        {"V_NAngle", {0, every}},
        {"V_NAngled", {0, every}},
        {"V_Angle3", {0, every}},
        {"V_Angle3d", {0, every}},
        {"V_Dihedral", {0, every}},
        {"V_Dihedrald", {0, every}},
        {"V_IntersectBox", {0, every}},
        // job_files.h
        {"mmReadFile", {1, {1, 2}}},
        {"mmWriteFile", {1, {1, 2}}},
        {"writeMolInputFile", {-10, {1, 2}, Finite::Arrays}},
        {"CreateMolDir", {0, {1}}},
        {"RemoveMolDir", {-10, {1}}},
        // archive.h
        {"writeMmArchive", {1, {1}}},
        {"getArchCoords", {1, {1, 3, 4}}},
        // properties.h
        {"appendVec2PropArray_sp", {1, {1, 3}, Finite::Unchecked, {2}}},
        // runtime/files.h
        {"append2File", {1, {1}}},
        {"copyFile", {1, {1}}},
        // runtime/system.h
        {"memget_", {0, {1}}},
        {"memgetdbg_", {0, {1}}},
        {"memgrab_", {0, {1}}},
        {"maxbfn_", {-1, {1}}},
        // engine.h
        {"calcChirality", {0, every}},
        {"doFF_", {1, {1}}},
        {"getAtomLPcount", {1, {1, 3}}},
        {"runExtClogP", {1, {1, 5}}},
        {"testPharmacaphore", {-1, {1}}},
        // engine_steps.h: a NULL handle or array, or coordinates that are not finite, answer 1 (a status), -1
        // (a count or an index) or NaN (a measure).
        {"measureCurStruct", {0, {1}, Finite::Arrays}},
        {"measureCurCons", {0, {1, 2}}},
        {"getinternalpars_", {1, {1, 2, 3}, Finite::Arrays}},
        {"compare2originalPars", {1, {1, 2, 3}, Finite::Arrays}},
        {"getinternalpars2_", {1, {1, 2, 3, 5}, Finite::Arrays}},
        {"cmpDiffH", {-1, {1, 2, 6, 7}, Finite::Arrays}},
        {"bondRow", {-1, {3}}},
        {"fillM", {1, {1}, Finite::Values}},
        {"fillMerck", {1, {5, 9}, Finite::Arrays}},
        {"fillAmber", {1, {5, 9}, Finite::Arrays}},
        {"fillCharmm", {1, {5, 8}, Finite::Arrays}},
        {"fillMM4ext", {1, {5, 8}, Finite::Arrays}},
        {"fillSybyl", {1, {3, 5}, Finite::Arrays}},
        {"fillX", {1, {3, 4}, Finite::Arrays}},
        {"fill2DFF", {1, {5, 6}, Finite::Arrays}},
        {"bondMatch", {-1, {4}}},
        {"angMatch", {-1, {5}}},
        {"sAngMatch", {-1, {5}}},
        {"torMatch", {-1, {7}}},
        {"lTorMatch", {-1, {6}}},
        {"angMatchA", {-1, {5}}},
        {"matchOopA", {-1, {5}}},
        {"getMmFFoverrides", {0, {1}}},
        {"ffOverrideCount", {-1, {1}}},
        {"ffOverrideUses", {-1, {1}}},
        {"parseFFoverride", {1, {1, 2}}},
        {"addFFoverride", {1, {1, 2}}},
        {"applyFFoverrides", {1, {1}}},
        {"fixCons", {1, {1}}},
        {"addHint", {1, {2, 3}}},
        {"cleanHints", {1, {1}}},
        {"getHintStr", {0, {2}}},
        {"getIaxHintStr", {0, {2}}},
        {"getMmContactList", {0, {1}}},
        {"contactListSize", {-1, {1}}},
        {"getContact", {1, {1, 3, 5}}},
        {"Add_Array", {1, {1}}},
        {"Free_Array", {1, {1}}},
        {"doProps", {1, {1, 2}, Finite::Arrays}},
        {"bondFold", {-1, {1}}},
        {"findBondRing_OLD", {-1, {1, 4}}},
        {"getDynconDegSym", {0, {1, 2, 3}, Finite::Arrays}},
        {"verletlist", {-1, {1, 3, 4}}},
        {"verletlist1", {-1, {1, 2, 3, 4}, Finite::Arrays}},
        {"verletlist1_new", {-1, {1, 2, 3, 4}, Finite::Arrays}},
        {"summarizeEs2", {1, {1, 2}}},
        {"load_atom_info", {1, {1, 4}}},
        {"addFakeLigandPts", {1, {2}}},
        // builder_steps.h: a NULL handle or array, or a number that is not finite, is refused.
        {"conformerListAppend", {1, {1, 3}, Finite::All}},
        {"conformerListCount", {-1, {1}}},
        {"conformerListEnergies", {1, {1, 2}}},
        {"statMolList", {0, {2}}},
        {"printSparse", {-1, {2, 3, 4}, Finite::Arrays}},
        {"p_geomMerck", {1, {2, 4, 5, 6}, Finite::Arrays}},
        {"xtoAmber_", {1, {12}}},
        {"xtocharmm_", {1, {11}}},
        {"mdi_", {1, {1, 3, 4}}},
        {"mdm_", {1, {1}}},
        {"mdp_", {1, {1}}},
        {"mdu_", {1, {1}}},
        {"mdNextPivot", {-1, {1}}},
        {"mdOrder", {-1, {1, 2}}},
        // internals.h: a NULL record or array answers 1 (a status), -1 (a count or an index) or the value
        // named.
        {"KO_initPairList", {0, {1}}},
        {"initPairList", {0, {1}}},
        {"delPairs_v2", {-1, {1}}},
        {"isPair", {0, {1}}},
        {"isPair_v2", {0, {1}}},
        {"pairings_v2", {-1, {1, 3}}},
        {"mmSanityCheck", {1, {1}}},
        {"CompareAndCopyRanges", {1, {1}}},
        {"doMinimize", {1, {1}}},
        {"doPBCminWrapper", {1, {1}}},
        {"singlePtCorrection", {1, {1}}},
        {"destroy_FF", {1, {1}}},
        {"generateOrderingInfo", {1, {1}}},
        {"sortIntoChargeGroups", {1, {1}}},
        {"findRHSatoms", {1, {1, 7}}},
        {"flagAll", {0, {1, 4}}},
        {"getMmRingData", {0, {1}}},
        {"isRingMinimal", {-1, {1, 3}}},
        {"isring", {-1, {1}}},
        {"isring456", {-1, {1}}},
        {"isring456X", {-1, {1}}},
        {"mallocAtomSignatures", {0, {1}}},
        {"calcCoord", {-1, {1, 2}}},
        {"calcEGnbGridCut", {1, {1, 3}}},
        {"calcNumHessian", {1, {1, 2, 4}}},
        {"calcPol", {0, {1, 2, 3}}},
        {"estimateNZmax", {-1, {1}}},
        {"fillFF", {1, {1, 2, 3}}},
        {"fillFF_", {1, {1, 2, 3}}},
        {"formHessMap", {1, {1}}},
        {"get3x3MHess", {-1, {3, 4}}},
        {"get3x3MHessIndx", {-1, {3, 4}}},
        {"getMatoms", {1, {1}}},
        {"getTypeDesc", {-1, {1, 3}}},
        {"getTypeName", {-1, {1, 3}}},
        {"getXTypeDesc", {-1, {1, 3}}},
        {"getUFFangSpace", {1, {2}}},
        {"initOffDiagGridVars", {1, {1}}},
        {"makeXtype", {-1, {1, 3}, Finite::Arrays}},
        {"modSP2dEnergy", {0, {1, 2, 3}}},
        {"pairListSize", {-1, {1}}},
        {"pairings", {-1, {1, 3}}},
        {"delPairs", {-1, {1}}},
        {"reset_nb_ranges", {1, {1, 2, 3}}},
        {"resortCutGrid2", {-1, {1, 2}}},
        {"resortGrid2TouchNear", {-1, {1, 2}}},
        {"sortNonBonded", {1, {1, 2}}},
        // term_kernels.h: a NULL record or array that the call needs is refused with 1.
        {"getMmHessBlockCount", {-1, {1}}},
        {"getMmHessBlockOf", {-1, {1}}},
        {"EGbond3", {1, {2, 3, 4, 5, 12}}},
        {"EGbond1", {1, {2, 3, 4, 5, 12}}},
        {"EGcent", {1, {2, 3, 4, 10}}},
        {"EGbend3", {1, {4, 5, 15}}},
        {"EGbend1", {1, {2, 3, 4, 11}}},
        {"EGbendU", {1, {2, 3, 4, 12}}},
        {"EGbendLim1", {1, {2, 3, 4, 11}}},
        {"EGoopW", {1, {2, 3, 4, 11}}},
        {"EGoopPl", {1, {2, 3, 10}}},
        {"EGpin1", {1, {2, 3, 4, 10}}},
        {"EGtor3", {1, {2, 3, 4, 12}}},
        {"EGtor1", {1, {2, 3, 4, 11}}},
        {"EGsolvFG", {1, {2, 3, 9}}},
        {"EGsolvCT", {1, {2, 3, 10}}},
        {"Wallpotential", {0, {1, 12}}},
        {"ExternalPotential", {0, {1, 9}}},
        {"calculate_vdw_smooth", {1, {2, 3, 4, 5}, Finite::All}},
        {"setupSortGrid", {1, {1}}},
        {"resortOctGridGroups", {-1, {1}}},
        {"checkOctExtremes", {-1, {1}}},
        {"nearCells", {-1, {1}}},
        {"M2M", {1, every, Finite::Arrays}},
        {"M2L", {1, every, Finite::Arrays}},
    };
    const auto found = promises.find(name);
    return found == promises.end() ? nullptr : &found->second;
}

/// A routine of the public headers, and the rows made from its signature.
struct Export {
    template <class R, class... P>
    Export(const char* name, R (*routine)(P...))
        : rows(rowsFrom<decltype(routine), P...>(name, routine, promiseOf(name)))
    {
    }
    template <class R, class... P>
    Export(const char* name, R (*routine)(P..., ...))
        : rows(rowsFrom<decltype(routine), P...>(name, routine, promiseOf(name)))
    {
    }
    template <class R, class... P>
    Export(const char* name, R (*routine)(P...), const Refusal& refusal)
        : rows(rowsWithRecords<decltype(routine), P...>(name, routine, refusal))
    {
    }
    std::vector<Row> rows;
};

void expectEverySurvives(const std::vector<Export>& exports)
{
    for (const Export& entry : exports)
        expectAllSurvive(entry.rows);
}
TEST_F(CarelessHost, VectorRoutines)
{
    const std::vector<Export> exports = {
        {"V_Add", V_Add},
        {"V_Addd", V_Addd},
        {"V_Angle", V_Angle},
        {"V_Angle3", V_Angle3},
        {"V_Angle3d", V_Angle3d},
        {"V_Angled", V_Angled},
        {"V_Cross", V_Cross},
        {"V_Crossd", V_Crossd},
        {"V_Dihedral", V_Dihedral},
        {"V_Dihedrald", V_Dihedrald},
        {"V_Dist", V_Dist},
        {"V_DistPlane", V_DistPlane},
        {"V_DistPlaned", V_DistPlaned},
        {"V_Distd", V_Distd},
        {"V_Distsq", V_Distsq},
        {"V_Distsqd", V_Distsqd},
        {"V_Dot", V_Dot},
        {"V_Dot4", V_Dot4},
        {"V_Dot4d", V_Dot4d},
        {"V_Dotd", V_Dotd},
        {"V_DtoFMat3", V_DtoFMat3},
        {"V_DtoFMat4", V_DtoFMat4},
        {"V_EmLoadIdentity", V_EmLoadIdentity},
        {"V_EmLoadIdentityd", V_EmLoadIdentityd},
        {"V_EmLoadmatrix", V_EmLoadmatrix},
        {"V_EmLoadmatrixd", V_EmLoadmatrixd},
        {"V_EmMultmatrix", V_EmMultmatrix},
        {"V_EmMultmatrixd", V_EmMultmatrixd},
        {"V_EmScale", V_EmScale},
        {"V_EmScaled", V_EmScaled},
        {"V_EmTranslate", V_EmTranslate},
        {"V_EmTranslated", V_EmTranslated},
        {"V_EmViewport", V_EmViewport},
        {"V_FtoDMat3", V_FtoDMat3},
        {"V_FtoDMat4", V_FtoDMat4},
        {"V_IntersectBox", V_IntersectBox},
        {"V_Mag", V_Mag},
        {"V_Magd", V_Magd},
        {"V_Mult", V_Mult},
        {"V_MultMat3", V_MultMat3},
        {"V_MultMat3d", V_MultMat3d},
        {"V_MultMat4", V_MultMat4},
        {"V_MultMat4d", V_MultMat4d},
        {"V_MultMat4df", V_MultMat4df},
        {"V_MultMat4x4_1x4d", V_MultMat4x4_1x4d},
        {"V_Multd", V_Multd},
        {"V_NAngle", V_NAngle},
        {"V_NAngled", V_NAngled},
        {"V_Neg", V_Neg},
        {"V_Negd", V_Negd},
        {"V_Norm", V_Norm},
        {"V_Norm4", V_Norm4},
        {"V_Norm4d", V_Norm4d},
        {"V_Normal", V_Normal},
        {"V_Normald", V_Normald},
        {"V_Normd", V_Normd},
        {"V_Normt", V_Normt},
        {"V_Normtd", V_Normtd},
        {"V_Perp", V_Perp},
        {"V_Perpd", V_Perpd},
        {"V_RotateAxis3", V_RotateAxis3},
        {"V_RotateAxis3d", V_RotateAxis3d},
        {"V_RotateAxis4", V_RotateAxis4},
        {"V_RotateAxis4d", V_RotateAxis4d},
        {"V_RotateVector3", V_RotateVector3},
        {"V_RotateVector3d", V_RotateVector3d},
        {"V_RotateVector4", V_RotateVector4},
        {"V_RotateVector4d", V_RotateVector4d},
        {"V_SMag", V_SMag},
        {"V_SMagd", V_SMagd},
        {"V_SetMat3", V_SetMat3},
        {"V_SetMat3d", V_SetMat3d},
        {"V_SetMat4", V_SetMat4},
        {"V_SetMat4d", V_SetMat4d},
        {"V_Sub", V_Sub},
        {"V_Subd", V_Subd},
        {"V_Trans33", V_Trans33},
        {"V_Trans33d", V_Trans33d},
        {"V_Trans34", V_Trans34},
        {"V_Trans34d", V_Trans34d},
        {"V_Trans44", V_Trans44},
        {"V_Trans44d", V_Trans44d},
        {"V_Translate4", V_Translate4},
        {"V_Translate4d", V_Translate4d},
        {"V_Transpose33", V_Transpose33},
        {"V_Transpose33d", V_Transpose33d},
        {"V_Transpose44", V_Transpose44},
        {"V_Transpose44d", V_Transpose44d},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, RuntimeRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"FileName", FileName},
        {"KOSetExitCB", KOSetExitCB},
        {"KOSetOutputCB", KOSetOutputCB},
        {"KOSetThrdOutputCloseCB", KOSetThrdOutputCloseCB},
        {"KOThrdOutputClose", KOThrdOutputClose},
        {"KO_GLB_EXIT", KO_GLB_EXIT},
        {"LoadLibrar_ZQ", LoadLibrar_ZQ},
        {"ZQGenericStdout", ZQGenericStdout},
        {"ZQSetExitCB", ZQSetExitCB},
        {"ZQSetPutkCB", ZQSetPutkCB},
        {"ZQSetTermCB", ZQSetTermCB},
        {"ZQ_printf", ZQ_printf},
        {"ZQsleep", ZQsleep},
        {"abortonsig_", abortonsig_},
        {"append2File", append2File},
        {"atomName2Num", atomName2Num},
        {"bin2str", bin2str},
        {"catchAndDumpSignal", catchAndDumpSignal},
        {"catchZQ_FIN", catchZQ_FIN},
        {"catchZQ_TERM", catchZQ_TERM},
        {"clean_ko_dir", clean_ko_dir},
        {"cleandir", cleandir},
        {"copyFile", copyFile},
        {"coreZQf_", coreZQf_},
        {"cputime_", cputime_},
        {"dble2Si", dble2Si},
        {"dble2eng", dble2eng},
        {"dble2eng_t", dble2eng_t},
        {"do_soft_kill_", do_soft_kill_},
        {"dumpZQ_BE_globals", dumpZQ_BE_globals},
        {"dumpzqbeglobals_", dumpzqbeglobals_},
        {"earlyFinRequest", earlyFinRequest},
        {"elaptime_", elaptime_},
        {"exitZQ", exitZQ},
        {"exitZQc", exitZQc},
        {"exitZQf", exitZQf},
        {"gFGETS", gFGETS},
        {"gFTELL", gFTELL},
        {"getAtomLabel", getAtomLabel},
        {"getCpuDir", getCpuDir},
        {"getCurDateTime", getCurDateTime},
        {"getUnitCnv", getUnitCnv},
        {"getfilename2_", getfilename2_},
        {"getfilename3", getfilename3},
        {"getfilename3_", getfilename3_},
        {"handleSignal", handleSignal},
        {"handleSoftDelay", handleSoftDelay},
        {"initZQ2", initZQ2},
        {"initZQ4", initZQ4},
        {"initZQ6", initZQ6},
        {"initzq_", initzq_},
        {"initzq_fort_", initzq_fort_},
        {"insertArgv", insertArgv},
        {"insideZQexit", insideZQexit},
        {"isKOOutputSet", isKOOutputSet},
        {"isSavefileFlagSet", isSavefileFlagSet},
        {"isSignalSaftied", isSignalSaftied},
        {"komemq_", komemq_},
        {"kotim_", kotim_},
        {"lastZqSig", lastZqSig},
        {"make2x2table", make2x2table},
        {"maxbfnc", maxbfnc},
        {"memfre_", memfre_},
        {"memgetdbg_", memgetdbg_},
        {"molsInDirectoriesByDefault", molsInDirectoriesByDefault},
        {"nextKeyToken", nextKeyToken},
        {"nextTWord", nextTWord},
        {"openCascadingFile", openCascadingFile},
        {"prettyDebug", prettyDebug},
        {"prettyStubbed", prettyStubbed},
        {"printFinalTime", printFinalTime},
        {"printFinalTime2", printFinalTime2},
        {"printMemFactors", printMemFactors},
        {"println_", println_},
        {"printmemfactors_", printmemfactors_},
        {"prints_", prints_},
        {"readmaxmemory_", readmaxmemory_},
        {"safetySignal", safetySignal},
        {"safetyterm_", safetyterm_},
        {"setFinRequestCB", setFinRequestCB},
        {"setPrettyExitCodes", setPrettyExitCodes},
        {"setZQInitGlobals", setZQInitGlobals},
        {"setsavefileflag_", setsavefileflag_},
        {"sprintEng", sprintEng},
        {"sprintFrac", sprintFrac},
        {"sprintTime", sprintTime},
        {"strcpysqz", strcpysqz},
        {"swapCharToDouble", swapCharToDouble},
        {"swapCharToFloat", swapCharToFloat},
        {"swapCharToInt", swapCharToInt},
        {"swapDouble", swapDouble},
        {"swapDoubleToChar", swapDoubleToChar},
        {"swapEightChars", swapEightChars},
        {"swapFloat", swapFloat},
        {"swapFloatToChar", swapFloatToChar},
        {"swapInt", swapInt},
        {"swapIntToChar", swapIntToChar},
        {"swapShort", swapShort},
        {"swapUInt", swapUInt},
        {"swapUShort", swapUShort},
        {"syncZQUtilsGlobals", syncZQUtilsGlobals},
        {"systime_", systime_},
        {"testEprints", testEprints},
        {"tokcmp", tokcmp},
        {"uint642SiB", uint642SiB},
        {"unixPrintOut", unixPrintOut},
        {"unsafetySignal", unsafetySignal},
        {"unsafetyterm_", unsafetyterm_},
        {"zqQuoteStr", zqQuoteStr},
        {"zq_backtrace_", zq_backtrace_},
        {"zqfinreq_", zqfinreq_},
        {"zqsetputkcb_", zqsetputkcb_},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, EngineRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"Drand", Drand},
        {"DrandFF", DrandFF},
        {"PTrow", PTrow},
        {"TranRow", TranRow},
        {"bdiaginv", bdiaginv},
        {"breakSymmetry", breakSymmetry},
        {"calcChirality", calcChirality},
        {"centatsSP", centatsSP},
        {"centats_", centats_},
        {"chklisal_", chklisal_},
        {"cmpSstr", cmpSstr},
        {"correcthd_", correcthd_},
        {"divwrkal_", divwrkal_},
        {"doFF_", doFF_},
        {"fMatch3", fMatch3},
        {"fixSomeAroms", fixSomeAroms},
        {"freeAmbaerb4", freeAmbaerb4},
        {"freeAmber2", freeAmber2},
        {"freeAmberb0", freeAmberb0},
        {"freeAmberb2", freeAmberb2},
        {"freeAmberb3", freeAmberb3},
        {"freeAmberb4", freeAmberb4},
        {"freeCharmm2", freeCharmm2},
        {"freeCharmms", freeCharmms},
        {"freeFambers", freeFambers},
        {"freeFmerckb2", freeFmerckb2},
        {"freeFmerckb3", freeFmerckb3},
        {"freeFmerckb4", freeFmerckb4},
        {"freeamber3", freeamber3},
        {"fswitching", fswitching},
        {"getAtomLPcount", getAtomLPcount},
        {"getDipole", getDipole},
        {"getU", getU},
        {"get_label", get_label},
        {"idevflagft_", idevflagft_},
        {"ifDevFlag", ifDevFlag},
        {"initTorZer", initTorZer},
        {"lastAmberType", lastAmberType},
        {"load_old_fashion_labels", load_old_fashion_labels},
        {"md_", md_},
        {"moveAtomsByGroups", moveAtomsByGroups},
        {"moveatomsgrp_", moveatomsgrp_},
        {"multbdiag", multbdiag},
        {"newstp_", newstp_},
        {"newstpal_", newstpal_},
        {"odrv_", odrv_},
        {"passfail_", passfail_},
        {"project6_", project6_},
        {"reporttests_", reporttests_},
        {"runExtClogP", runExtClogP},
        {"sdrvmd_", sdrvmd_},
        {"setlisal_", setlisal_},
        {"setupFMA", setupFMA},
        {"snf2_", snf2_},
        {"snfmod_", snfmod_},
        {"sns2_", sns2_},
        {"sns_", sns_},
        {"solv_sym", solv_sym},
        {"spmv_", spmv_},
        {"sro_", sro_},
        {"ssf_", ssf_},
        {"testNearAlpha", testNearAlpha},
        {"testNearRange", testNearRange},
        {"testPharmacaphore", testPharmacaphore},
        {"tnmach_", tnmach_},
        {"tnprstep_", tnprstep_},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, JobRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"BoltzmannRandom", BoltzmannRandom},
        {"BoltzmannRandom_QEL", BoltzmannRandom_QEL},
        {"COT", COT},
        {"GaussRandom1", GaussRandom1},
        {"GaussRandom1_QEL", GaussRandom1_QEL},
        {"GaussRandom_QEL", GaussRandom_QEL},
        {"Hassel_b", Hassel_b},
        {"IsBasis", IsBasis},
        {"IsDensityBad", IsDensityBad},
        {"IsMethod3", IsMethod3},
        {"IsMethodLocalizable", IsMethodLocalizable},
        {"IsNMRAvailable", IsNMRAvailable},
        {"IsOpt", IsOpt},
        {"IsProp", IsProp},
        {"IsPseudoAvailable", IsPseudoAvailable},
        {"IsQSAR2Available", IsQSAR2Available},
        {"IsRamanAvailable", IsRamanAvailable},
        {"IsUVAvailable", IsUVAvailable},
        {"IsWordGraph", IsWordGraph},
        {"IsWordMethod", IsWordMethod},
        {"IsWordPrestep", IsWordPrestep},
        {"IsWordTask", IsWordTask},
        {"MMSetExitCB", MMSetExitCB},
        {"MMSetOutputCB", MMSetOutputCB},
        {"MMSetThrdOutputCloseCB", MMSetThrdOutputCloseCB},
        {"MM_SetMinimizeCB", MM_SetMinimizeCB},
        {"MM_create_shared_mem", MM_create_shared_mem},
        {"MM_set_soft_kill", MM_set_soft_kill},
        {"MM_shm_exit", MM_shm_exit},
        {"SetAlignOutputCB", SetAlignOutputCB},
        {"add2propC", add2propC},
        {"add2propCg", add2propCg},
        {"add2prop_", add2prop_},
        {"addToPropArc_sp", addToPropArc_sp},
        {"alignCoords4", alignCoords4},
        {"appendInuseName", appendInuseName},
        {"appendInuseStartTime", appendInuseStartTime},
        {"appendVec2PropArray_sp", appendVec2PropArray_sp},
        {"areac_", areac_},
        {"areac_sp_", areac_sp_},
        {"areal1n_sp_", areal1n_sp_},
        {"ascale_", ascale_},
        {"checkInuseCpuTime", checkInuseCpuTime},
        {"checkInuseName", checkInuseName},
        {"checkInuseStartTime", checkInuseStartTime},
        {"check_value_", check_value_},
        {"clearInuseAnalysis", clearInuseAnalysis},
        {"closeDebugTrace", closeDebugTrace},
        {"convertMatrixAxisAngle", convertMatrixAxisAngle},
        {"doUmin", doUmin},
        {"effbornrad_sp_", effbornrad_sp_},
        {"finishBuildingCLogPModel", finishBuildingCLogPModel},
        {"finishprop_", finishprop_},
        {"fixcoords_", fixcoords_},
        {"flatCsSymtry", flatCsSymtry},
        {"forcesym_", forcesym_},
        {"formtrm_", formtrm_},
        {"freeFFstatics", freeFFstatics},
        {"freeFmercks", freeFmercks},
        {"getAlignRotx", getAlignRotx},
        {"getxbend_", getxbend_},
        {"getxbond_", getxbond_},
        {"getxoop_", getxoop_},
        {"getxtor_", getxtor_},
        {"globalPropDict", globalPropDict},
        {"init_x_tble_", init_x_tble_},
        {"initproparc_", initproparc_},
        {"insert_value_", insert_value_},
        {"isMMOutputSet", isMMOutputSet},
        {"isSetAlignOutputSet", isSetAlignOutputSet},
        {"killKODs", killKODs},
        {"lastMerckType", lastMerckType},
        {"lastMerckTypeInFile", lastMerckTypeInFile},
        {"launch_shm", launch_shm},
        {"maxrad_sp_", maxrad_sp_},
        {"mechDllInit", mechDllInit},
        {"mm_do_soft_kill_", mm_do_soft_kill_},
        {"mmnumdof_", mmnumdof_},
        {"normout_", normout_},
        {"normoutwrite_", normoutwrite_},
        {"onetr_", onetr_},
        {"prettygroupf_", prettygroupf_},
        {"prnthess_", prnthess_},
        {"projectm_", projectm_},
        {"reopenDebugTrace", reopenDebugTrace},
        {"rm2vec_", rm2vec_},
        {"setCLogPGoal", setCLogPGoal},
        {"setMMcfd2", setMMcfd2},
        {"setMmCfd", setMmCfd},
        {"sizeofMmMolecule", sizeofMmMolecule},
        {"ssqeig2_", ssqeig2_},
        {"ssqeig_ab0_", ssqeig_ab0_},
        {"ssqeig_ab2_", ssqeig_ab2_},
        {"startBuildingCLogPModel", startBuildingCLogPModel},
        {"symtryq_", symtryq_},
        {"theSOFTkillCB", theSOFTkillCB},
        {"thermo2_", thermo2_},
        {"thermorange_", thermorange_},
        {"tidysym_", tidysym_},
        {"turnOff_MMsoftKill_watcher", turnOff_MMsoftKill_watcher},
        {"turnOn_MMsoftKill_watcher", turnOn_MMsoftKill_watcher},
        {"updateInuseAnalysis", updateInuseAnalysis},
        {"updateInuseCpuTime", updateInuseCpuTime},
        {"updateMonitorAnalysisString", updateMonitorAnalysisString},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, EveryOtherRoutineBySignatureFirstHalf)
{
    // The routines that have rows of their own above, spoilt in the same way as the others.
    const std::vector<Export> exports = {
        {"BDformulaParse2", BDformulaParse2},
        {"BR_createMolecule", BR_createMolecule},
        {"BR_getCycles", BR_getCycles},
        {"BR_getRingFlipOptions", BR_getRingFlipOptions},
        {"BR_selectBR", BR_selectBR},
        {"BR_selectBR2", BR_selectBR2},
        {"BR_setAtom", BR_setAtom},
        {"BR_setBond", BR_setBond},
        {"BR_setConstraint", BR_setConstraint},
        {"CmdList7", CmdList7},
        {"CompareAndCopyRanges", CompareAndCopyRanges},
        {"CreateMolDir", CreateMolDir},
        {"DebugTraceMM", DebugTraceMM},
        {"FORT_EXIT", FORT_EXIT},
        {"GetCPKVolumeAreaExp", GetCPKVolumeAreaExp},
        {"IsMethod", IsMethod},
        {"IsMethod4", IsMethod4},
        {"IsPrestep", IsPrestep},
        {"IsTask", IsTask},
        {"ListProp", ListProp},
        {"MM_destroy_shared", MM_destroy_shared},
        {"MM_finish_shared", MM_finish_shared},
        {"MM_init_shared", MM_init_shared},
        {"OPLS_PARAMETER_SETUP", OPLS_PARAMETER_SETUP},
        {"OPLS_SETUP", OPLS_SETUP},
        {"RandVec3", RandVec3},
        {"RemoveMolDir", RemoveMolDir},
        {"SetUp_DynFF", SetUp_DynFF},
        {"TotalMolecularVolume", TotalMolecularVolume},
        {"aclear_", aclear_},
        {"add2proparc_", add2proparc_},
        {"addpairs2prop_", addpairs2prop_},
        {"addvibs2prop_", addvibs2prop_},
        {"alignCoords3", alignCoords3},
        {"alignCoordsA", alignCoordsA},
        {"areal1n_", areal1n_},
        {"aromatizeSimpleRings", aromatizeSimpleRings},
        {"calcHD", calcHD},
        {"calcPat", calcPat},
        {"calc_gnxn_", calc_gnxn_},
        {"calceg_", calceg_},
        {"calgdp_", calgdp_},
        {"center_", center_},
        {"checkGeom", checkGeom},
        {"checkInuseAnalysis", checkInuseAnalysis},
        {"checkInuseTime", checkInuseTime},
        {"checkMmSanity", checkMmSanity},
        {"check_free_standing", check_free_standing},
        {"closeThreadOutput", closeThreadOutput},
        {"convertMmFolds", convertMmFolds},
        {"copy2a", copy2a},
        {"copy2aNEW", copy2aNEW},
        {"copy2aNEW2", copy2aNEW2},
        {"copy2aOLD", copy2aOLD},
        {"createMmMolecule", createMmMolecule},
        {"datestr_", datestr_},
        {"default2DbondLength", default2DbondLength},
        {"delMmBond", delMmBond},
        {"destroy_FF", destroy_FF},
        {"destroy_hold", destroy_hold},
        {"doDynamics", doDynamics},
        {"doEonlyMin", doEonlyMin},
        {"doMMprops", doMMprops},
        {"doMech", doMech},
        {"doMinimize", doMinimize},
        {"doPBCminWrapper", doPBCminWrapper},
        {"doSimpleMin", doSimpleMin},
        {"do_bzero_", do_bzero_},
        {"do_bzero__", do_bzero__},
        {"dobzero_", dobzero_},
        {"effbornrad_", effbornrad_},
        {"exitzq_", exitzq_},
        {"exitzqs_", exitzqs_},
        {"findRHSatoms", findRHSatoms},
        {"finishMmMinimize", finishMmMinimize},
        {"freeMerckPars", freeMerckPars},
        {"generateMultiBonds", generateMultiBonds},
        {"generateOrderingInfo", generateOrderingInfo},
        {"getAlignRotxConf", getAlignRotxConf},
        {"getArchCoords", getArchCoords},
        {"getCFDcode", getCFDcode},
        {"getCFDstring", getCFDstring},
        {"getCPKav1at", getCPKav1at},
        {"getDefFormalCharge", getDefFormalCharge},
        {"getIdenticalAts", getIdenticalAts},
        {"getMMpropDict", getMMpropDict},
        {"getMasses", getMasses},
        {"getMmAtom", getMmAtom},
        {"getMmAtomProp", getMmAtomProp},
        {"getMmProp", getMmProp},
        {"getMmSmallRings", getMmSmallRings},
        {"getPharm", getPharm},
        {"getQuotedStr", getQuotedStr},
        {"getTasksU", getTasksU},
        {"getZQParameter", getZQParameter},
        {"get_subp", get_subp},
        {"getvolume_", getvolume_},
        {"getxvdw_", getxvdw_},
        {"grab_sm", grab_sm},
        {"guessAtByAtomCnt", guessAtByAtomCnt},
        {"indexByLabel", indexByLabel},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, RecordHandleRoutinesBySignature)
{
    // The routines that take a force-field record, a pair list, ring data or atom signatures by handle.
    const std::vector<Export> exports = {
        {"DumpPCGatomPairs", DumpPCGatomPairs},
        {"KO_initPairList", KO_initPairList},
        {"addPair", addPair},
        {"addPair_v2", addPair_v2},
        {"analyzeMMtypes", analyzeMMtypes},
        {"berendsenMod2", berendsenMod2},
        {"calcCoord", calcCoord},
        {"calcEGnbGrid", calcEGnbGrid},
        {"calcEGnbGridCut", calcEGnbGridCut},
        {"calcEGnbPairs", calcEGnbPairs},
        {"calcNumHessian", calcNumHessian},
        {"calcPol", calcPol},
        {"catm2intcrd", catm2intcrd},
        {"cmp2PairLists", cmp2PairLists},
        {"cmp2PairLists_v2", cmp2PairLists_v2},
        {"copyToShared", copyToShared},
        {"copyToSharedProt", copyToSharedProt},
        {"delPair", delPair},
        {"delPair_v2", delPair_v2},
        {"delPairs", delPairs},
        {"delPairs_v2", delPairs_v2},
        {"estimateNZmax", estimateNZmax},
        {"fillFF", fillFF},
        {"fillFF_", fillFF_},
        {"flagAll", flagAll},
        {"formHessMap", formHessMap},
        {"freePairList", freePairList},
        {"freePatMstuff", freePatMstuff},
        {"generateSparseReverseMap", generateSparseReverseMap},
        {"get3x3MHess", get3x3MHess},
        {"get3x3MHessIndx", get3x3MHessIndx},
        {"getMatoms", getMatoms},
        {"getMmRingData", getMmRingData},
        {"getSim", getSim},
        {"getTypeDesc", getTypeDesc},
        {"getTypeName", getTypeName},
        {"getUFFangSpace", getUFFangSpace},
        {"getXTypeDesc", getXTypeDesc},
        {"initOffDiagGridVars", initOffDiagGridVars},
        {"initPairList", initPairList},
        {"intcrd2catm", intcrd2catm},
        {"isPair", isPair},
        {"isPair_v2", isPair_v2},
        {"isRingMinimal", isRingMinimal},
        {"isring", isring},
        {"isring456", isring456},
        {"isring456X", isring456X},
        {"k2string", k2string},
        {"makeXtype", makeXtype},
        {"mallocAtomSignatures", mallocAtomSignatures},
        {"merckpre_", merckpre_},
        {"mergePairLists", mergePairLists},
        {"mergePairLists_v2", mergePairLists_v2},
        {"modSP2dEnergy", modSP2dEnergy},
        {"modifyPairLists", modifyPairLists},
        {"modifyPairLists_v2", modifyPairLists_v2},
        {"moveNBpairs", moveNBpairs},
        {"negateEtaBonds", negateEtaBonds},
        {"p_geomG", p_geomG},
        {"pairListSize", pairListSize},
        {"pairings", pairings},
        {"pairings_v2", pairings_v2},
        {"printGeomInfo", printGeomInfo},
        {"printSparseHessian", printSparseHessian},
        {"print_numOterms", print_numOterms},
        {"releaseAtomSignatures", releaseAtomSignatures},
        {"releasePairList", releasePairList},
        {"reset_nb_ranges", reset_nb_ranges},
        {"resortCutGrid2", resortCutGrid2},
        {"resortGrid2TouchNear", resortGrid2TouchNear},
        {"rigidAlignDegenDup", rigidAlignDegenDup},
        {"rotmat_rx", rotmat_rx},
        {"seteqsm_", seteqsm_},
        {"seteqsm_ub", seteqsm_ub},
        {"sortNonBonded", sortNonBonded},
        {"tabulateNbCorr2", tabulateNbCorr2},
        {"unsetCons", unsetCons},
        {"update_shared_", update_shared_},
        {"useLig", useLig},
    };
    expectEverySurvives(exports);
}

// The same routines on a molecule whose job ran, with its own force-field record, ring data, atom signatures
// and a real pair list by handle: a missing handle or array, or numbers that are not finite, are answered
// with the refusal that the headers give, never success.
TEST_F(CarelessHost, RecordHandleRoutinesWithRealRecords)
{
    const Refusal status{1}, index{-1}, notANumber{0};
    const std::vector<Export> exports = {
        {"calcCoord", calcCoord, index},
        {"calcEGnbGridCut", calcEGnbGridCut, status},
        {"calcNumHessian", calcNumHessian, {1, {}, false}},
        {"calcPol", calcPol, notANumber},
        {"delPairs", delPairs, {-1, {2}}},
        {"estimateNZmax", estimateNZmax, index},
        {"fillFF", fillFF, {1, {4}}},
        {"fillFF_", fillFF_, {1, {4}}},
        {"formHessMap", formHessMap, status},
        {"get3x3MHess", get3x3MHess, {-1, {}, false}},
        {"get3x3MHessIndx", get3x3MHessIndx, index},
        {"getMatoms", getMatoms, status},
        {"getSim", getSim, notANumber},
        {"getTypeDesc", getTypeDesc, index},
        {"getTypeName", getTypeName, index},
        {"getUFFangSpace", getUFFangSpace, status},
        {"getXTypeDesc", getXTypeDesc, index},
        {"initOffDiagGridVars", initOffDiagGridVars, status},
        {"makeXtype", makeXtype, {-1, {4, 5}}},
        {"modSP2dEnergy", modSP2dEnergy, notANumber},
        {"pairListSize", pairListSize, index},
        {"pairings", pairings, index},
        {"reset_nb_ranges", reset_nb_ranges, status},
        {"resortCutGrid2", resortCutGrid2, index},
        {"resortGrid2TouchNear", resortGrid2TouchNear, {-1, {4}}},
        {"sortNonBonded", sortNonBonded, status},
        {"unsetCons", unsetCons, status},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, EveryOtherRoutineBySignatureSecondHalf)
{
    // The rest of them.
    const std::vector<Export> exports = {
        {"initForces", initForces},
        {"initMMpropArc", initMMpropArc},
        {"init_FF", init_FF},
        {"inner1_", inner1_},
        {"inner2_", inner2_},
        {"inner_", inner_},
        {"interruptMmMinimizer", interruptMmMinimizer},
        {"isMMkeyword", isMMkeyword},
        {"is_linear_", is_linear_},
        {"isyb2an_", isyb2an_},
        {"isyb2x_", isyb2x_},
        {"labelSybyl", labelSybyl},
        {"linesearchg_", linesearchg_},
        {"linesearcht_", linesearcht_},
        {"loadFFfromFile", loadFFfromFile},
        {"loadMMFFname", loadMMFFname},
        {"makeradcheader_", makeradcheader_},
        {"mallocBondTable", mallocBondTable},
        {"masswt_", masswt_},
        {"maxbfn_", maxbfn_},
        {"maxrad_", maxrad_},
        {"mechWrapper", mechWrapper},
        {"memget_", memget_},
        {"memgrab_", memgrab_},
        {"mergeInuseCpuTime", mergeInuseCpuTime},
        {"mmReadFile", mmReadFile},
        {"mmSanityCheck", mmSanityCheck},
        {"mmWriteFile", mmWriteFile},
        {"modInputBond", modInputBond},
        {"modMmAtom", modMmAtom},
        {"moment_", moment_},
        {"moveatoms2_", moveatoms2_},
        {"moveatoms_", moveatoms_},
        {"numerhdp_", numerhdp_},
        {"openDebugTrace", openDebugTrace},
        {"ourhdp_", ourhdp_},
        {"outer2_", outer2_},
        {"parseDebugPrint", parseDebugPrint},
        {"parselevel_", parselevel_},
        {"prettyMechMethodName", prettyMechMethodName},
        {"prettygroup_", prettygroup_},
        {"prettyprintmethod_", prettyprintmethod_},
        {"printd_", printd_},
        {"printe_", printe_},
        {"printes_", printes_},
        {"printi_", printi_},
        {"privateIO", privateIO},
        {"propdgetname_", propdgetname_},
        {"propdgetreal8_", propdgetreal8_},
        {"readradii_", readradii_},
        {"release_sm", release_sm},
        {"remapFrozenAts", remapFrozenAts},
        {"resetMmCons", resetMmCons},
        {"rothess", rothess},
        {"setCLogPModel", setCLogPModel},
        {"setMmAtom", setMmAtom},
        {"setMmAtomFold", setMmAtomFold},
        {"setMmBond", setMmBond},
        {"setMmBondFold", setMmBondFold},
        {"setMmCfdT", setMmCfdT},
        {"setMmCons", setMmCons},
        {"setMmDynCons", setMmDynCons},
        {"setMmFileNames", setMmFileNames},
        {"setMmKeys", setMmKeys},
        {"setMmPharm", setMmPharm},
        {"setMmProp", setMmProp},
        {"setMmStructureTemplateCenter", setMmStructureTemplateCenter},
        {"setMmStructureTemplateMap", setMmStructureTemplateMap},
        {"setMmStructureTemplateSegment", setMmStructureTemplateSegment},
        {"setUFFangPars", setUFFangPars},
        {"shallowDirCopy", shallowDirCopy},
        {"singlePtCorrection", singlePtCorrection},
        {"sortIntoChargeGroups", sortIntoChargeGroups},
        {"sprod_", sprod_},
        {"ssqeig_ab1_", ssqeig_ab1_},
        {"ssqeig_ab_", ssqeig_ab_},
        {"startMmMinimize", startMmMinimize},
        {"startMmMinimize3", startMmMinimize3},
        {"startMmMinimizeA", startMmMinimizeA},
        {"stoich_", stoich_},
        {"symaxs_", symaxs_},
        {"symsearch_", symsearch_},
        {"symtry_", symtry_},
        {"testderf_", testderf_},
        {"thermoc", thermoc},
        {"tidysymint_", tidysymint_},
        {"trimWhiteSpace", trimWhiteSpace},
        {"updateHessian", updateHessian},
        {"updateInuseCpuTimeTV", updateInuseCpuTimeTV},
        {"updateInuseKeyValue", updateInuseKeyValue},
        {"vangle3d_", vangle3d_},
        {"vdihedrald_", vdihedrald_},
        {"vib_freqc_", vib_freqc_},
        {"volume_", volume_},
        {"wrapMolecule", wrapMolecule},
        {"writeCLogPmodel", writeCLogPmodel},
        {"writeMmArchive", writeMmArchive},
        {"writeMolInputFile", writeMolInputFile},
        {"write_arc", write_arc},
        {"write_mmv2", write_mmv2},
        {"xtoMM4pre", xtoMM4pre},
        {"zqsleep_", zqsleep_},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, RoutinesThatNeedTheirOwnSetting)
{
    const std::vector<Row> rows = {
        {"initMmMolecule memory",
         [](MmMolecule*) {
             int status = -7;
             initMmMolecule(nullptr, 3, 0, "OPT", &status);
             return status;
         },
         1},
        {"initMmMolecule counts",
         [](MmMolecule*) {
             std::vector<char> memory(sizeofMmMolecule());
             int refused = 0;
             for (const int count : {-1, INT_MIN}) {
                 int status = 0;
                 initMmMolecule(reinterpret_cast<MmMolecule*>(memory.data()), count, 0, "OPT", &status);
                 refused += status != 0;
             }
             initMmMolecule(reinterpret_cast<MmMolecule*>(memory.data()), 3, 0, "OPT", nullptr);
             return refused;
         },
         2},
        {"freeMmMolecule",
         [](MmMolecule*) {
             int status = 0;
             freeMmMolecule(nullptr);
             freeMmMolecule(createMmMolecule(3, 0, "OPT", &status));
             return status;
         },
         0},
        {"GetProcAddress_ZQ",
         [](MmMolecule*) {
             return GetProcAddress_ZQ(nullptr, nullptr) == nullptr &&
                    GetProcAddress_ZQ(LoadLibrar_ZQ(nullptr), "no such routine") == nullptr;
         },
         1},
        {"createInuseSemaphore then the others",
         [](MmMolecule*) {
             const int created = createInuseSemaphore();
             const int answers = lockInuseSemaphore() + releaseInuseSemaphore();
             return removeInuseSemaphore() + (created == 0 ? answers : 0);
         },
         0},
        // With no semaphore there is nothing to wait for: locking and releasing answer 0.
        {"lockInuseSemaphore without one", [](MmMolecule*) { return lockInuseSemaphore(); }, 0},
        {"releaseInuseSemaphore without one", [](MmMolecule*) { return releaseInuseSemaphore(); }, 0},
        {"removeInuseSemaphore without one", [](MmMolecule*) { return removeInuseSemaphore() != 0; }, 1},
        // No limit at all (0, or an infinite time) would spin until a signal came.
        {"spin_and_watch NaN", [](MmMolecule*) { return spin_and_watch(1, NAN); }, 1},
        {"spin_and_watch short", [](MmMolecule*) { return spin_and_watch(-1, 0.05); }, 0},
        // It ends the calling thread, which must therefore be a worker of the host's.
        {"finishParThread",
         [](MmMolecule*) {
             pthread_t worker;
             pthread_create(
                 &worker, nullptr,
                 [](void*) -> void* {
                     finishParThread(nullptr, -1, 0);
                     return nullptr;
                 },
                 nullptr);
             return pthread_join(worker, nullptr);
         },
         0},
    };
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, ValuesOutOfRangeThenAJob)
{
    std::vector<Row> rows;
    const auto add = [&](const std::string& name, std::function<int(MmMolecule*, int)> spoil) {
        for (int n : {-1, 7, 99, 1000, INT_MAX, INT_MIN})
            rows.push_back({name + " " + std::to_string(n), [=](MmMolecule* m) {
                                spoil(m, n);
                                const int status = mechWrapper(m);
                                if (status == 0) {
                                    doMMprops(m);
                                    doDynamics(m);
                                }
                                return status;
                            }});
    };
    add("element", [](MmMolecule* m, int e) {
        double xyz[3];
        getMmAtom(m, 1, xyz);
        return setMmAtom(m, 2, e, nullptr, nullptr, xyz, 0);
    });
    add("freeze", [](MmMolecule* m, int f) {
        double xyz[3];
        getMmAtom(m, 1, xyz);
        return setMmAtom(m, 2, 6, nullptr, nullptr, xyz, f);
    });
    add("bond type", [](MmMolecule* m, int type) { return setMmBond(m, 1, 2, type); });
    add("constraint kind", [](MmMolecule* m, int kind) {
        setMmKeys(m, "OPT");
        return setMmCons(m, 1, 2, 3, 4, kind, 60);
    });
    add("dihedral goal", [](MmMolecule* m, int goal) {
        setMmKeys(m, "OPT");
        return setMmCons(m, 1, 2, 3, 4, 3, goal);
    });
    add("atom fold", [](MmMolecule* m, int fold) {
        setMmKeys(m, "OPT");
        return setMmAtomFold(m, 1, fold) + convertMmFolds(m);
    });
    expectAllSurvive(rows);
}

} // namespace
} // namespace zq::test

namespace zq::test {
namespace {

/// The force-field record that the job on the molecule left.
MmForceField* recordOf(MmMolecule* m)
{
    return getMmForceField(m);
}

/// Ethanol's coordinates with one number spoilt, or all good with a finite `bad`.
const double* spoilt(MmMolecule* m, double bad)
{
    static double xyz[3 * atomCount];
    for (int atom = 0; atom < atomCount; ++atom)
        getMmAtom(m, atom, xyz + 3 * atom);
    xyz[4] = bad;
    return xyz;
}

TEST_F(CarelessHost, RecordHandlesWithoutTheirRecordOrWithLostNumbers)
{
    static double v[64];
    static int k[64];
    static const double angle = 1, axis[3] = {0, 0, 1};
    MmPairList* const none = nullptr;
    std::vector<Row> rows = {
        {"getMmForceField", [](MmMolecule*) { return getMmForceField(nullptr) == nullptr; }, 1},
        {"getMmForceField before a job", [](MmMolecule* m) { return getMmForceField(m) == nullptr; }, 1},
        {"mallocPairList bounds",
         [](MmMolecule*) {
             int refused = 0;
             for (const int base : {INT_MAX, 32769})
                 refused += mallocPairList(base, 1) == nullptr;
             for (const int capacity : {-1, INT_MIN}) {
                 MmPairList* list = mallocPairList(-5, capacity);
                 refused += list != nullptr && pairListSize(list) == 0;
                 releasePairList(list);
             }
             return refused;
         },
         4},
        {"pair lists without a list",
         [=](MmMolecule*) {
             releasePairList(none);
             freePairList(none);
             addPair(none, 0, 1);
             addPair_v2(none, 0, 1);
             mergePairLists(none, none);
             mergePairLists_v2(none, none);
             modifyPairLists(none, none, none);
             modifyPairLists_v2(none, none, none);
             delPair(none, 0, 1);
             delPair_v2(none, 0, 1);
             return initPairList(none, 0, 1) + KO_initPairList(none, 0, 1) + pairListSize(none) +
                    delPairs(none, none) + delPairs_v2(none, none) + isPair(none, 0, 1) +
                    isPair_v2(none, 0, 1) + cmp2PairLists(none, none) + cmp2PairLists_v2(none, none) +
                    pairings(none, 0, k) + pairings_v2(none, 0, k);
         },
         -5},
        {"pair lists at the edges",
         [](MmMolecule*) {
             MmPairList* list = mallocPairList(0, 0);
             int answers = 0;
             for (const int atom : {-1, INT_MIN, INT_MAX, 32768}) {
                 addPair(list, atom, 0);
                 addPair_v2(list, 0, atom);
                 delPair(list, atom, atom);
                 answers += isPair(list, atom, 0) + pairings(list, atom, k);
             }
             mergePairLists(list, nullptr);
             answers += delPairs(list, nullptr) + pairings(list, 0, nullptr) + pairListSize(list);
             releasePairList(list);
             return answers;
         },
         -1},
        {"dumpPairList",
         [=](MmMolecule*) { return dumpPairList(nullptr, none), dumpPairList("x", none), 0; }},
        {"the record's routines without a record",
         [](MmMolecule*) {
             MmForceField* ff = nullptr;
             freePatMstuff(ff);
             DumpPCGatomPairs(ff);
             printSparseHessian(k, k, v, ff);
             generateSparseReverseMap(ff);
             analyzeMMtypes(ff);
             print_numOterms(ff);
             p_geomG(ff, v);
             printGeomInfo(3, v, ff);
             calcEGnbPairs(v, 1, ff);
             moveNBpairs(ff);
             calcEGnbGrid(v, 1, ff);
             seteqsm_(ff, 5, 7);
             seteqsm_ub(ff, 5, 7);
             intcrd2catm(v, v, ff);
             catm2intcrd(ff, v, v);
             negateEtaBonds(0, 1, ff);
             return getMatoms(ff) + formHessMap(ff) + initOffDiagGridVars(ff) + estimateNZmax(ff) +
                    get3x3MHess(0, 0, v, ff) + get3x3MHessIndx(0, 0, k, ff) + getUFFangSpace(1, ff) +
                    calcEGnbGridCut(v, 1, ff) + resortCutGrid2(ff, v) + resortGrid2TouchNear(ff, v, 1, k) +
                    sortNonBonded(ff, v) + calcCoord(ff, v) + unsetCons(ff, v, 0) + (merckpre_(ff) == 0) +
                    std::isnan(calcPol(v, v, ff)) + (useLig(ff, 0, 2.5) == 2.5);
         },
         4},
        {"the record's routines without their arrays",
         [](MmMolecule* m) {
             MmForceField* ff = recordOf(m);
             printSparseHessian(nullptr, k, v, ff);
             p_geomG(ff, nullptr);
             printGeomInfo(3, nullptr, ff);
             calcEGnbPairs(nullptr, 1, ff);
             calcEGnbGrid(nullptr, 1, ff);
             intcrd2catm(nullptr, v, ff);
             intcrd2catm(v, nullptr, ff);
             catm2intcrd(ff, nullptr, v);
             catm2intcrd(ff, v, nullptr);
             return get3x3MHess(0, 0, nullptr, ff) + get3x3MHessIndx(0, 0, nullptr, ff) +
                    calcEGnbGridCut(nullptr, 1, ff) + resortCutGrid2(ff, nullptr) +
                    resortGrid2TouchNear(ff, nullptr, 1, k) + sortNonBonded(ff, nullptr) +
                    calcCoord(ff, nullptr) + unsetCons(ff, nullptr, 0) + std::isnan(calcPol(nullptr, v, ff)) +
                    std::isnan(calcPol(v, nullptr, ff));
         },
         -1 - 1 + 1 - 1 - 1 + 1 - 1 + 1 + 1 + 1, Stage::Ran},
        {"the record's blocks at the edges",
         [](MmMolecule* m) {
             MmForceField* ff = recordOf(m);
             int answers = 0;
             for (const int atom : edgeNumbers())
                 if (atom < 0 || atom >= atomCount) {
                     answers += get3x3MHess(atom, 0, v, ff) + get3x3MHessIndx(0, atom, k, ff);
                     answers += useLig(ff, atom, 2.5) == 2.5;
                     negateEtaBonds(atom, 0, ff);
                 }
             return answers + getUFFangSpace(INT_MIN, ff);
         },
         5, Stage::Ran},
    };
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"the record's routines, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            double* xyz = const_cast<double*>(spoilt(m, bad));
                            p_geomG(ff, xyz);
                            printGeomInfo(3, xyz, ff);
                            calcEGnbPairs(xyz, 1, ff);
                            calcEGnbGrid(xyz, 1, ff);
                            intcrd2catm(xyz, v, ff);
                            catm2intcrd(ff, xyz, v);
                            seteqsm_(ff, bad, 7);
                            seteqsm_ub(ff, 5, bad);
                            return calcEGnbGridCut(xyz, 1, ff) + resortCutGrid2(ff, xyz) +
                                   resortGrid2TouchNear(ff, xyz, 1, k) + sortNonBonded(ff, xyz) +
                                   calcCoord(ff, xyz) + unsetCons(ff, xyz, 0) +
                                   std::isnan(calcPol(xyz, v, ff)) + fixHessian(v, xyz, 2, 0, -2);
                        },
                        1 - 1 - 1 + 1 - 1 + 1 + 1 + 1, Stage::Ran});
    rows.push_back({"the record's routines on good coordinates",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        const double* xyz = spoilt(m, 0.25);
                        double variables[3 * atomCount], back[3 * atomCount];
                        calcEGnbPairs(xyz, 1, ff);
                        catm2intcrd(ff, xyz, variables);
                        intcrd2catm(variables, back, ff);
                        return sortNonBonded(ff, xyz) + (calcCoord(ff, xyz) > 0) +
                               std::isfinite(calcPol(xyz, v, ff));
                    },
                    2, Stage::Ran});
    rows.push_back({"fixHessian and rotmat_rx",
                    [](MmMolecule*) {
                        double matrix[9], lost = NAN, lostAxis[3] = {0, INFINITY, 0};
                        rotmat_rx(nullptr, &angle, axis);
                        rotmat_rx(matrix, nullptr, axis);
                        rotmat_rx(matrix, &angle, nullptr);
                        rotmat_rx(matrix, &lost, axis);
                        rotmat_rx(matrix, &angle, lostAxis);
                        return fixHessian(nullptr, v, 1, 0, -2) + fixHessian(v, nullptr, 1, 0, -2) +
                               fixHessian(v, v, 0, 0, -2) + fixHessian(v, v, INT_MIN, 0, -2) +
                               fixHessian(v, v, INT_MAX, 0, -2) + (k2string(INT_MIN)[0] == 0) +
                               (k2string(INT_MAX)[0] == 0);
                    },
                    7});
    rows.push_back({"a molecule's steps without their record or arrays",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        static int order[atomCount];
                        update_shared_(v, v, v, k, nullptr);
                        update_shared_(nullptr, v, v, k, ff);
                        copyToShared(v, v, v, k, nullptr, ff);
                        copyToShared(nullptr, v, v, k, m, ff);
                        copyToSharedProt(v, v, v, k, nullptr, nullptr);
                        tabulateNbCorr2(nullptr, v, getMMpropDict(m));
                        tabulateNbCorr2(ff, nullptr, getMMpropDict(m));
                        tabulateNbCorr2(ff, v, nullptr);
                        berendsenMod2(nullptr, 4, 1, 1, 0.001, 300);
                        berendsenMod2(m, 4, 1, 1, 0.001, 300); // before a set-up
                        for (int atom = 0; atom < atomCount; ++atom)
                            order[atom] = atom == 3 ? 2 : atom; // not a permutation
                        return fillFF(nullptr, ff, v, k) + fillFF(m, nullptr, v, k) +
                               fillFF(m, ff, nullptr, k) + fillFF_(m, nullptr, v, nullptr) +
                               reset_nb_ranges(nullptr, m, ff) + reset_nb_ranges(v, nullptr, ff) +
                               calcNumHessian(m, nullptr, 0, v) + calcNumHessian(m, ff, 0, nullptr) +
                               reorderFF(nullptr, k) + reorderFF(m, nullptr) + reorderFF(m, order) +
                               std::isnan(modSP2dEnergy(nullptr, m, ff)) +
                               std::isnan(modSP2dEnergy(v, m, nullptr)) + std::isnan(getSim(nullptr, v, v)) +
                               std::isnan(getSim(m, nullptr, v)) + std::isnan(getSim(m, v, nullptr)) +
                               (rigidAlignDegenDup(nullptr, v, v, 0, 1) == -1) +
                               (rigidAlignDegenDup(m, nullptr, v, 0, 1) == -1) +
                               (rigidAlignDegenDup(m, v, v, 0, NAN) == -1);
                    },
                    19, Stage::Ran});
    rows.push_back(
        {"line notation without signatures or room",
         [](MmMolecule* m) {
             static char text[16];
             MmAtomSignatures* noSignatures = nullptr;
             MmAtomSignatures* signatures = mallocAtomSignatures(m);
             releaseAtomSignatures(noSignatures);
             int answers = (mallocAtomSignatures(nullptr) == nullptr) +
                           getTypeDesc(noSignatures, 0, text, 16, 0, 1) +
                           getXTypeDesc(noSignatures, 0, text, 16, 0, 1) +
                           getTypeName(noSignatures, 0, text, 16, 0, 1, 0, 1);
             for (const int size : {0, -1, INT_MIN})
                 answers += getTypeDesc(signatures, 0, text, size, 0, 1) +
                            getXTypeDesc(signatures, 0, nullptr, 16, 0, 1);
             for (const int atom : edgeNumbers())
                 if (atom < 0 || atom >= atomCount)
                     answers += getTypeDesc(signatures, atom, text, 16, 0, 1) +
                                getTypeName(signatures, 0, text, 16, 0, 1, 1, atom);
             const int badModes[] = {-1, 2, INT_MAX, INT_MIN}, badKinds[] = {0, 6, INT_MAX, INT_MIN};
             for (int n = 0; n < 4; ++n)
                 answers += getTypeDesc(signatures, 0, text, 16, n == 1 ? INT_MIN : 0, badModes[n]) +
                            getTypeName(signatures, 0, text, 16, 0, 1, badKinds[n], 1);
             answers += getTypeDesc(signatures, 0, text, 16, INT_MAX, 1) > 0;
             releaseAtomSignatures(signatures);
             return answers;
         },
         1 - 3 - 6 - 10 - 8 + 1, Stage::Ran});
    rows.push_back({"rings and fills at the edges",
                    [](MmMolecule* m) {
                        const MmRingData* rings = getMmRingData(recordOf(m));
                        MmBondTable* bonds = mallocBondTable(atomCount, 4, 1.0f);
                        int answers = (getMmRingData(nullptr) == nullptr) + isring(nullptr, 0, 1, 2) +
                                      isring456(nullptr, 0, 1, -1, -1, k, k, k, k, k, k) +
                                      isring456X(nullptr, 0, 1, -1, -1, k, k, k, k, k, k, 8, k, k) +
                                      isRingMinimal(nullptr, 0, bonds) + isRingMinimal(rings, 0, nullptr) +
                                      flagAll(nullptr, 0, 3, k) + flagAll(bonds, 0, 3, nullptr);
                        for (const int atom : edgeNumbers())
                            if (atom < 0 || atom >= atomCount)
                                answers += isring(rings, atom, 0, 1) +
                                           isring456(rings, 0, atom, -1, -1, k, k, k, k, k, k) +
                                           isring456X(rings, atom, -1, -1, -1, k, k, k, k, k, k, 8, k, k) +
                                           isRingMinimal(rings, atom, bonds) + flagAll(bonds, atom, 3, k);
                        answers += isring456X(rings, 0, 1, -1, -1, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, INT_MIN, nullptr, nullptr) >= 0;
                        freeBondTable(bonds);
                        return answers;
                    },
                    // a negative second atom ends the path, which then is atom 0 alone, in no ring
                    1 - 1 - 1 - 1 - 1 - 1 + 0 + 0 + 5 * (-1 - 1 - 1 - 1 + 0) + 2 + 1, Stage::Ran});
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"makeXtype, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmAtomSignatures* signatures = mallocAtomSignatures(m);
                            const double* lost = spoilt(m, bad);
                            int answers = makeXtype(signatures, 0, lost, k, k, 190, 0) +
                                          makeXtype(signatures, 0, nullptr, k, k, 190, 0) +
                                          makeXtype(nullptr, 0, lost, k, k, 190, 0);
                            const double* good = spoilt(m, 0.5);
                            for (const int atom : edgeNumbers())
                                if (atom < 0 || atom >= atomCount)
                                    answers += makeXtype(signatures, atom, good, nullptr, nullptr, 190, 0);
                            for (const int limit : {0, -1, INT_MIN, INT_MAX})
                                answers +=
                                    makeXtype(signatures, 1, good, nullptr, nullptr, limit, INT_MIN) > 0;
                            releaseAtomSignatures(signatures);
                            return answers;
                        },
                        // only the unbounded limit makes a type; the others answer the highest in use, none
                        -3 - 5 + 1});
    rows.push_back({"reorderFF beside a record",
                    [](MmMolecule* m) {
                        static const int same[atomCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
                        return reorderFF(m, same);
                    },
                    1, Stage::Ran});
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"a molecule's steps, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            const double* spoiltXyz = spoilt(m, bad);
                            std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                            const double* good = spoilt(m, 0.5);
                            tabulateNbCorr2(ff, lost.data(), getMMpropDict(m));
                            copyToShared(lost.data(), &bad, &bad, k, m, ff);
                            berendsenMod2(m, 4, 1, 1, bad, 300);
                            return fillFF(m, ff, lost.data(), nullptr) +
                                   fillFF_(m, ff, lost.data(), nullptr) +
                                   reset_nb_ranges(lost.data(), m, ff) +
                                   std::isnan(modSP2dEnergy(lost.data(), m, ff)) +
                                   std::isnan(getSim(m, lost.data(), good)) +
                                   (rigidAlignDegenDup(m, good, lost.data(), 0, 1) == -1);
                        },
                        6, Stage::Ran});
    for (const double bad : {NAN, INFINITY})
        rows.push_back({"initForces, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            std::vector<double> velocities(3 * atomCount), gradient(3 * atomCount),
                                masses(atomCount), inverses(atomCount), accelerations(3 * atomCount);
                            setMmKeys(m, "MMFF94 DYNAMICS PRINTLEV=0");
                            if (SetUp_DynFF(m, velocities.data(), gradient.data(), masses.data(),
                                            inverses.data(), 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, __FILE__,
                                            __LINE__) != 0)
                                return -1;
                            const double* spoiltXyz = spoilt(m, bad);
                            std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                            double* xyz = lost.data();
                            std::vector<double> lostVelocities = velocities, lostMasses = inverses;
                            lostVelocities[2] = bad;
                            lostMasses[1] = bad;
                            const double* good = spoilt(m, 0);
                            return initForces(m, nullptr, xyz, velocities.data(), inverses.data(),
                                              accelerations.data(), 0.001, 27, 27) +
                                   initForces(m, nullptr, const_cast<double*>(good), lostVelocities.data(),
                                              inverses.data(), accelerations.data(), 0.001, 27, 27) +
                                   initForces(m, nullptr, const_cast<double*>(good), velocities.data(),
                                              lostMasses.data(), accelerations.data(), 0.001, 27, 27) +
                                   initForces(m, nullptr, const_cast<double*>(good), velocities.data(),
                                              inverses.data(), accelerations.data(), bad, 27, 27) +
                                   initForces(m, nullptr, const_cast<double*>(good), velocities.data(),
                                              inverses.data(), accelerations.data(), 0.001, INT_MAX, 0) +
                                   initForces(m, nullptr, const_cast<double*>(good), velocities.data(),
                                              inverses.data(), accelerations.data(), 0.001, 27, INT_MIN) +
                                   initForces(m, nullptr, const_cast<double*>(good), velocities.data(),
                                              inverses.data(), nullptr, 0.001, 27, 27);
                        },
                        7});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, JobStepRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"Add_Array", Add_Array},
        {"Free_Array", Free_Array},
        {"addFakeLigandPts", addFakeLigandPts},
        {"addHint", addHint},
        {"bondFold", bondFold},
        {"bondRow", bondRow},
        {"cleanHints", cleanHints},
        {"cmpDiffH", cmpDiffH},
        {"compare2originalPars", compare2originalPars},
        {"contactListSize", contactListSize},
        {"doProps", doProps},
        {"mallocFFoverride", mallocFFoverride},
        {"releaseFFoverride", releaseFFoverride},
        {"getMmFFoverrides", getMmFFoverrides},
        {"ffOverrideCount", ffOverrideCount},
        {"ffOverrideUses", ffOverrideUses},
        {"parseFFoverride", parseFFoverride},
        {"addFFoverride", addFFoverride},
        {"applyFFoverrides", applyFFoverrides},
        {"fixCons", fixCons},
        {"bondMatch", bondMatch},
        {"angMatch", angMatch},
        {"sAngMatch", sAngMatch},
        {"torMatch", torMatch},
        {"lTorMatch", lTorMatch},
        {"angMatchA", angMatchA},
        {"matchOopA", matchOopA},
        {"verletlist", verletlist},
        {"verletlist1", verletlist1},
        {"verletlist1_new", verletlist1_new},
        {"fill2DFF", fill2DFF},
        {"fillAmber", fillAmber},
        {"fillCharmm", fillCharmm},
        {"fillM", fillM},
        {"fillMM4ext", fillMM4ext},
        {"fillMerck", fillMerck},
        {"fillSybyl", fillSybyl},
        {"fillX", fillX},
        {"findBondRing_OLD", findBondRing_OLD},
        {"getContact", getContact},
        {"getDynconDegSym", getDynconDegSym},
        {"getHintStr", getHintStr},
        {"getIaxHintStr", getIaxHintStr},
        {"getMmContactList", getMmContactList},
        {"getinternalpars2_", getinternalpars2_},
        {"getinternalpars_", getinternalpars_},
        {"load_atom_info", load_atom_info},
        {"mallocContactList", mallocContactList},
        {"mallocInternalCoordinates", mallocInternalCoordinates},
        {"measureCurCons", measureCurCons},
        {"measureCurStruct", measureCurStruct},
        {"releaseContactList", releaseContactList},
        {"releaseInternalCoordinates", releaseInternalCoordinates},
        {"summarizeEs2", summarizeEs2},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, JobStepsWithRealRecordsAndLostNumbers)
{
    static double v[64], change[6];
    static int k[64];
    std::vector<Row> rows = {
        {"the job's steps without their record",
         [](MmMolecule*) {
             MmForceField* ff = nullptr;
             MmDynamicsSummary summary;
             return getinternalpars_(v, change, ff) + compare2originalPars(v, change, ff) +
                    getinternalpars2_(v, change, nullptr, nullptr, ff) +
                    cmpDiffH(ff, v, 1, 0, 0, v, v, 0, nullptr) + doProps(ff, v, nullptr, 0) +
                    summarizeEs2(nullptr, &summary) + bondFold(nullptr, 0) +
                    findBondRing_OLD(nullptr, 0, 1, k, 8) + std::isnan(measureCurCons(nullptr, k)) +
                    std::isnan(getDynconDegSym(nullptr, v, v, nullptr, nullptr)) +
                    load_atom_info(nullptr, 3, nullptr, nullptr) + addFakeLigandPts(3, nullptr) +
                    addHint(0, "21", nullptr) + cleanHints(nullptr) + (getHintStr(0, nullptr) == nullptr) +
                    (getIaxHintStr(-2001, nullptr) == nullptr) + Free_Array(nullptr) +
                    Add_Array(nullptr, 0, 0, 0, 0, 0, 1, 0, 0) + contactListSize(nullptr) +
                    getContact(nullptr, 0, k, k, v) + (getMmContactList(nullptr, 0) == nullptr);
         },
         1 + 1 + 1 - 1 + 1 + 1 - 1 - 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 - 1 + 1 + 1},
        {"the job's steps at the edges of the record",
         [](MmMolecule* m) {
             MmForceField* ff = recordOf(m);
             const double* xyz = spoilt(m, 0.5);
             int answers = 0;
             for (const int atom : edgeNumbers())
                 if (atom < 0 || atom >= atomCount) {
                     const int atoms[4] = {0, atom, -1, -1};
                     answers += cmpDiffH(ff, xyz, 1, atom, 0, v, v, 0, nullptr) + bondFold(m, atom) +
                                findBondRing_OLD(m, atom, 0, k, 8) + std::isnan(measureCurCons(m, atoms)) +
                                std::isnan(measureCurStruct(xyz, atomCount, 0, atom, -1, -1, 1)) +
                                addHint(atom == -1 ? -2 : atom, "21", m);
                 }
             for (const int count : {0, -1, INT_MIN, INT_MAX})
                 answers += std::isnan(measureCurStruct(xyz, count, 0, 1, -1, -1, 1)) +
                            bondRow(0, 1, k, count < 0 ? count : 0, nullptr) +
                            findBondRing_OLD(m, 0, 1, k, count < 0 ? count : 0) +
                            load_atom_info(stdin, count < 1 ? count : 0, nullptr, m) +
                            getContact(mallocContactList(), count, k, k, v);
             return answers;
         },
         // each lost atom is refused by all six routines, which sums to 0; of the counts, a room of 0 or
         // more finds ethanol in no ring (0), and a negative one is refused (-1)
         (1 - 1 + 0 + 1 + 1) + 2 * (1 - 1 - 1 + 1 + 1) + (1 - 1 + 0 + 1 + 1), Stage::Ran},
        {"equivalents beyond the molecule",
         [](MmMolecule* m) {
             const double* xyz = spoilt(m, 0.5);
             std::vector<double> same(xyz, xyz + 3 * atomCount);
             static const int outside[1] = {atomCount};
             static const int* const lists[atomCount] = {outside};
             int counts[atomCount] = {1};
             int answers = std::isnan(getDynconDegSym(m, same.data(), same.data(), counts, lists));
             counts[0] = INT_MIN;
             answers += std::isnan(getDynconDegSym(m, same.data(), same.data(), counts, lists));
             counts[0] = 0;
             counts[1] = 2; // with no list
             return answers + std::isnan(getDynconDegSym(m, same.data(), same.data(), counts, lists));
         },
         3, Stage::Ran},
    };
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"the job's steps, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            const double* spoiltXyz = spoilt(m, bad);
                            std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                            const double* good = spoilt(m, 0.5);
                            std::vector<double> block(9, 1.0), lostBlock(9, bad);
                            MmInternalCoordinates* current = mallocInternalCoordinates();
                            const int answers =
                                getinternalpars_(lost.data(), change, ff) +
                                compare2originalPars(lost.data(), change, ff) +
                                getinternalpars2_(lost.data(), change, current, nullptr, ff) +
                                cmpDiffH(ff, lost.data(), 1, 0, 1, block.data(), block.data(), 1, nullptr) +
                                cmpDiffH(ff, good, 1, 0, 1, lostBlock.data(), block.data(), 1, nullptr) +
                                doProps(ff, lost.data(), nullptr, 0) +
                                std::isnan(measureCurStruct(lost.data(), atomCount, 0, 1, 2, 3, 3)) +
                                std::isnan(getDynconDegSym(m, lost.data(), good, nullptr, nullptr)) +
                                fillM(v, bad, 0, 0) + fillM(v, 0, 0, bad);
                            releaseInternalCoordinates(current);
                            return answers;
                        },
                        1 + 1 + 1 - 1 - 1 + 1 + 1 + 1 + 1 + 1, Stage::Ran});
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"the fills, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            const double* spoiltXyz = spoilt(m, bad);
                            std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                            const double* xyz = lost.data();
                            return fillMerck(nullptr, nullptr, k, nullptr, xyz, nullptr, 0, k, ff) +
                                   fillAmber(nullptr, nullptr, k, nullptr, xyz, nullptr, 0, k, ff) +
                                   fillCharmm(nullptr, nullptr, k, nullptr, xyz, nullptr, k, ff) +
                                   fillMM4ext(nullptr, nullptr, k, nullptr, xyz, nullptr, k, ff) +
                                   fillSybyl(nullptr, nullptr, xyz, k, ff) +
                                   fillX(nullptr, nullptr, xyz, ff) +
                                   fill2DFF(nullptr, nullptr, k, nullptr, xyz, ff);
                        },
                        7, Stage::Ran});
    rows.push_back({"the fills without a record, or with a count not the record's",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        const double* xyz = spoilt(m, 0.5);
                        int answers = fillMerck(nullptr, nullptr, k, nullptr, xyz, nullptr, 0, k, nullptr) +
                                      fillX(nullptr, nullptr, nullptr, ff) +
                                      fillSybyl(nullptr, nullptr, xyz, nullptr, nullptr);
                        for (const int count : badCounts())
                            answers += fillMerck(&count, nullptr, k, nullptr, xyz, nullptr, 0, k, ff) +
                                       fill2DFF(&count, nullptr, k, nullptr, xyz, ff);
                        return answers;
                    },
                    3 + 2 * static_cast<int>(badCounts().size()), Stage::Ran});
    rows.push_back({"override rules without their records, and at the edges",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        MmFFoverride* rule = mallocFFoverride();
                        MmFFoverrideList* rules = getMmFFoverrides(m);
                        static char why[8];
                        int answers = parseFFoverride(nullptr, rule, why, 8) +
                                      parseFFoverride("BOND,X~1", nullptr, why, 8) +
                                      addFFoverride(rules, nullptr) + addFFoverride(nullptr, rule) +
                                      applyFFoverrides(nullptr, rules, "BOND") +
                                      (getMmFFoverrides(nullptr) == nullptr) + ffOverrideCount(nullptr) +
                                      ffOverrideUses(nullptr, 0) + fixCons(nullptr, 0);
                        for (const int size : {0, -1, INT_MIN})
                            answers += parseFFoverride("BOND,X~y", rule, why, size);
                        for (const int index : edgeNumbers())
                            answers += ffOverrideUses(rules, index) + fixCons(ff, index == 0 ? -1 : index);
                        releaseFFoverride(rule);
                        return answers;
                    },
                    // six refusals, one yes, two -1 and one refusal; three malformed rules; six indices of an
                    // empty list (-1 each) and six constraint counts that ethanol has not (1 each)
                    1 + 1 + 1 + 1 + 1 + 1 - 1 - 1 + 1 + 3 + 6 * (-1 + 1), Stage::Ran});
    rows.push_back({"parameter rows for lost types",
                    [](MmMolecule*) {
                        int answers = 0;
                        for (const int lost : {-5, 100000, INT_MAX, INT_MIN}) {
                            answers += bondMatch(lost, 31, 70, v) + angMatch(0, 31, lost, 31, v) +
                                       sAngMatch(lost, 1, 1, 5, v) + torMatch(0, 1, lost, 1, 1, 0, v) +
                                       lTorMatch(lost, lost, lost, lost, lost, v) +
                                       angMatchA(lost, 1, lost, 1, v) + matchOopA(lost, 1, 1, 1, v);
                        }
                        return answers + torMatch(0, 1, 1, 1, 1, INT_MIN, v) + bondMatch(0, 31, 70, nullptr);
                    },
                    // no row for any lost type, but a pair of plain types takes its first bond row whatever
                    // the bond-type index asked for, if that is not negative (1 each for the two large ones);
                    // a variant or output it does not have (-1 each)
                    2 - 2});
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"neighbour lists, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            const double* spoiltXyz = spoilt(m, bad);
                            std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                            std::vector<double> centres(3 * atomCount, bad);
                            int answers = verletlist1(ff, lost.data(), k, k, 64) +
                                          verletlist1_new(ff, lost.data(), k, k, 64);
                            for (const int capacity : {-1, INT_MIN})
                                answers += verletlist(ff, nullptr, k, k, capacity) +
                                           verletlist1(ff, spoilt(m, 0.5), k, k, capacity);
                            return answers + verletlist(ff, centres.data(), k, k, 64) * 0 +
                                   verletlist1(ff, spoilt(m, 0.5), k, nullptr, 64);
                        },
                        -2 - 4 - 1, Stage::Ran});
    rows.push_back({"summarizeEs2 before a dynamics set-up",
                    [](MmMolecule* m) {
                        MmDynamicsSummary summary;
                        return summarizeEs2(m, &summary) + summarizeEs2(m, nullptr);
                    },
                    2, Stage::Ran});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, BuilderRecordRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"mallocConformerList", mallocConformerList},
        {"releaseConformerList", releaseConformerList},
        {"conformerListAppend", conformerListAppend},
        {"conformerListCount", conformerListCount},
        {"conformerListEnergies", conformerListEnergies},
        {"statMolList", statMolList},
        {"printSparse", printSparse},
        {"p_geomMerck", p_geomMerck},
        {"xtoAmber_", xtoAmber_},
        {"xtocharmm_", xtocharmm_},
        {"mallocQuotientGraph", mallocQuotientGraph},
        {"releaseQuotientGraph", releaseQuotientGraph},
        {"mdi_", mdi_},
        {"mdm_", mdm_},
        {"mdp_", mdp_},
        {"mdu_", mdu_},
        {"mdNextPivot", mdNextPivot},
        {"mdOrder", mdOrder},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, BuilderRecordsWithRealListsAndLostNumbers)
{
    static double v[64];
    static int k[64];
    std::vector<Row> rows = {
        {"conformer lists without a list",
         [](MmMolecule* m) {
             return conformerListAppend(nullptr, 1, v, 1) + conformerListCount(nullptr) +
                    conformerListEnergies(nullptr, v) + statMolList(m, nullptr);
         },
         1 - 1 + 1 + 0},
        {"conformer lists with lost counts and numbers",
         [](MmMolecule* m) {
             MmConformerList* list = mallocConformerList();
             const double* xyz = spoilt(m, 0.5);
             int answers = 0;
             for (const int count : {-1, INT_MIN, INT_MAX})
                 answers += conformerListAppend(list, 1, xyz, count);
             for (const double bad : {NAN, INFINITY, -INFINITY}) {
                 std::vector<double> lost(xyz, xyz + 3 * atomCount);
                 lost[4] = bad;
                 answers += conformerListAppend(list, bad, xyz, atomCount) +
                            conformerListAppend(list, 1, lost.data(), atomCount);
             }
             answers += conformerListAppend(list, 1, nullptr, atomCount) +
                        conformerListEnergies(list, nullptr) + conformerListCount(list) +
                        statMolList(m, list);
             releaseConformerList(list);
             return answers;
         },
         // every append refused (1 each), no room for the energies (1), no slot (0), the summary (1)
         3 + 6 + 1 + 1 + 0 + 1, Stage::Ran},
    };
    // a map whose first entry is not at 0, names another atom, runs backwards or past the atoms, and counts
    // of atoms that no map holds: each is refused with -1
    static const int start[3] = {0, 2, 3}, nbrs[3] = {0, 1, 1};
    static const int strayStart[3] = {1, 2, 3}, strayOwn[3] = {1, 1, 1}, farNbrs[3] = {0, 7, 1};
    static const int backStart[3] = {0, 3, 1};
    rows.push_back({"printSparse with broken maps and lost counts",
                    [](MmMolecule*) {
                        std::vector<double> values(21, 1.0);
                        int answers = printSparse(2, values.data(), strayStart, nbrs) +
                                      printSparse(2, values.data(), start, strayOwn) +
                                      printSparse(2, values.data(), start, farNbrs) +
                                      printSparse(2, values.data(), backStart, nbrs) +
                                      printSparse(2, nullptr, start, nbrs) +
                                      printSparse(2, values.data(), nullptr, nbrs) +
                                      printSparse(2, values.data(), start, nullptr);
                        for (const int count : {-1, INT_MIN, INT_MAX})
                            answers += printSparse(count, values.data(), start, nbrs);
                        return answers + printSparse(0, values.data(), start, nbrs);
                    },
                    -10 + 0});
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"printSparse, value " + std::to_string(bad),
                        [=](MmMolecule*) {
                            std::vector<double> values(21, 1.0);
                            values[20] = bad;
                            return printSparse(2, values.data(), start, nbrs);
                        },
                        -1});
    rows.push_back({"p_geomMerck with lost columns and numbers",
                    [](MmMolecule* m) {
                        static const char* const labels[2] = {"O1", "H2"};
                        static const char* const unnamed[2] = {"O1", nullptr};
                        static const int ints[2] = {1, 1}, lostIndex[2] = {0, INT_MIN};
                        const double* xyz = spoilt(m, 0.5);
                        int answers = 0;
                        for (const int count : {-1, INT_MIN, INT_MAX})
                            answers += p_geomMerck(count, labels, 8, ints, ints, xyz, 3u, ints, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
                        for (const double bad : {NAN, INFINITY, -INFINITY}) {
                            const double charges[2] = {0, bad};
                            std::vector<double> lost(xyz, xyz + 6);
                            lost[5] = bad;
                            answers += p_geomMerck(2, labels, 8, ints, ints, lost.data(), 3u, ints, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr) +
                                       p_geomMerck(2, labels, 8, ints, ints, xyz, 3u, ints, nullptr, charges,
                                                   charges, nullptr, nullptr, nullptr);
                        }
                        return answers +
                               p_geomMerck(2, unnamed, 8, ints, ints, xyz, 3u, ints, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr) +
                               p_geomMerck(2, labels, 8, ints, ints, xyz, 3u, ints, unnamed, nullptr, nullptr,
                                           nullptr, nullptr, nullptr) +
                               p_geomMerck(2, labels, -1, ints, ints, xyz, 3u, ints, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr) +
                               p_geomMerck(2, labels, 8, ints, ints, xyz, 3u, ints, nullptr, nullptr, nullptr,
                                           nullptr, lostIndex, nullptr) +
                               p_geomMerck(2, labels, 8, ints, ints, xyz, 3u, ints, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, lostIndex);
                    },
                    // three lost counts, six lost numbers and five lost columns or indices: 1 each
                    3 + 6 + 5, Stage::Ran});
    rows.push_back({"the typers on the record with a lost atom count",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        int answers = 0;
                        for (const int count : {0, -1, INT_MIN, INT_MAX, atomCount + 1})
                            answers += xtoAmber_(nullptr, &count, nullptr, nullptr, nullptr, nullptr, 0, k,
                                                 nullptr, nullptr, nullptr, ff, 0) +
                                       xtocharmm_(nullptr, &count, nullptr, nullptr, nullptr, nullptr, k,
                                                  nullptr, nullptr, nullptr, ff, nullptr);
                        return answers;
                    },
                    10, Stage::Ran});
    rows.push_back({"the ordering's steps on a real graph with lost vertices and rows",
                    [](MmMolecule*) {
                        static const int IA[4] = {1, 2, 3, 3}, JA[2] = {2, 3};
                        static const int longRow[4] = {1, 5, 5, 5}, farJA[2] = {2, 9};
                        MmQuotientGraph* graph = mallocQuotientGraph();
                        int answers = mdi_(graph, 3, longRow, JA) + mdi_(graph, 3, IA, farJA) +
                                      mdi_(graph, 3, nullptr, JA) + mdi_(graph, 3, IA, nullptr);
                        for (const int n : {0, -1, INT_MIN, INT_MAX})
                            answers += mdi_(graph, n, IA, JA);
                        answers += mdi_(graph, 3, IA, JA);
                        for (const int pivot : {0, -1, 4, INT_MIN, INT_MAX})
                            answers += mdm_(graph, pivot) + mdp_(graph, pivot) + mdu_(graph, pivot);
                        answers += mdOrder(graph, nullptr, 1) + mdOrder(graph, k, -1) + mdNextPivot(nullptr);
                        releaseQuotientGraph(graph);
                        return answers;
                    },
                    // eight rows refused (1 each), the sound one set up (0), fifteen lost pivots (1 each),
                    // no room and a room below 0 (-1 each), no graph (-1)
                    8 + 0 + 15 - 3});
    expectAllSurvive(rows);
}

} // namespace
} // namespace zq::test

namespace zq::test {
namespace {

TEST_F(CarelessHost, TermRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"getMmHessBlockCount", getMmHessBlockCount},
        {"getMmHessBlockOf", getMmHessBlockOf},
        {"EGbond3", EGbond3},
        {"EGbond1", EGbond1},
        {"EGcent", EGcent},
        {"EGbend3", EGbend3},
        {"EGbend1", EGbend1},
        {"EGbendU", EGbendU},
        {"EGbendLim1", EGbendLim1},
        {"EGoopW", EGoopW},
        {"EGoopPl", EGoopPl},
        {"EGpin1", EGpin1},
        {"EGtor3", EGtor3},
        {"EGtor1", EGtor1},
        {"EGsolvFG", EGsolvFG},
        {"EGsolvCT", EGsolvCT},
        {"Wallpotential", Wallpotential},
        {"ExternalPotential", ExternalPotential},
        {"M2M", M2M},
        {"M2L", M2L},
        {"EGnbFar", EGnbFar},
        {"EGnbFar2", EGnbFar2},
        {"EGtrackFar", EGtrackFar},
        {"calculate_vdw_smooth", calculate_vdw_smooth},
        {"setupSortGrid", setupSortGrid},
        {"cleanOctGrid", cleanOctGrid},
        {"resortOctGridGroups", resortOctGridGroups},
        {"checkOctExtremes", checkOctExtremes},
        {"nearCells", nearCells},
    };
    expectEverySurvives(exports);
}

/// Every term routine on one entry of `atoms` and `params`, with a gradient; the sum of their answers.
int everyTermRoutine(MmForceField* ff, int n, const double* x, const int* atoms, const double* params)
{
    static double g[3 * atomCount], tv[64], E, Esb;
    return EGbond3(n, x, atoms, params, params, 1, 0, tv, &E, g, nullptr, ff) +
           EGbond1(n, x, atoms, params, params, 1, 0, tv, &E, g, nullptr, ff) +
           EGcent(n, x, params, atoms, 1, 0, &E, g, nullptr, ff) +
           EGbend3(n, 0, n, x, atoms, params, params, 1, 0, tv, &E, &Esb, g, nullptr, ff) +
           EGbend1(n, x, atoms, params, 1, 0, tv, &E, g, nullptr, ff) +
           EGbendU(n, x, atoms, params, atoms, 1, 0, tv, &E, g, nullptr, ff) +
           EGbendLim1(n, x, atoms, params, 1, 0, tv, &E, g, nullptr, ff) +
           EGoopW(n, x, atoms, params, 1, 0, tv, &E, g, nullptr, ff) +
           EGoopPl(n, x, atoms, params, 1, 0, &E, g, nullptr, ff) +
           EGpin1(n, atoms, params, x, 1, 0, &E, g, nullptr, ff) +
           EGtor3(n, x, atoms, params, nullptr, 1, 0, tv, &E, g, nullptr, ff) +
           EGtor1(n, x, atoms, params, 1, 0, tv, &E, g, nullptr, ff);
}

constexpr int termRoutineCount = 12;

TEST_F(CarelessHost, TermRoutinesOnARealRecordWithLostNumbers)
{
    // Entries whose atoms and stretch indices are all 0 or 1 and whose numbers are sound.
    static const int sound[32] = {0, 1, 0, 1, 0, 1, 0, 0};
    static const double params[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<Row> rows = {
        {"term routines on a sound entry",
         [](MmMolecule* m) {
             static int ligandPoint[32] = {2, 1, 0};
             static const int angle[8] = {-1, -1, 1, 0, 2, -1, -1, 0};
             return everyTermRoutine(recordOf(m), 0, spoilt(m, 0.5), sound, params) +
                    EGcent(1, spoilt(m, 0.5), params, ligandPoint, 0, 0, nullptr, nullptr, nullptr,
                           recordOf(m)) +
                    EGbend1(1, spoilt(m, 0.5), angle, params, 0, 0, nullptr, nullptr, nullptr, nullptr,
                            recordOf(m));
         },
         0, Stage::Ran},
        {"term routines without a record",
         [](MmMolecule* m) { return everyTermRoutine(nullptr, 1, spoilt(m, 0.5), sound, params); },
         termRoutineCount, Stage::Ran},
        {"term routines without their arrays",
         [](MmMolecule* m) {
             return everyTermRoutine(recordOf(m), 1, spoilt(m, 0.5), nullptr, params) +
                    everyTermRoutine(recordOf(m), 1, spoilt(m, 0.5), sound, nullptr) +
                    everyTermRoutine(recordOf(m), 1, nullptr, sound, params);
         },
         3 * termRoutineCount, Stage::Ran},
        {"term routines asked for derivatives without their arrays",
         [](MmMolecule* m) {
             double E, tv[4];
             const double* x = spoilt(m, 0.5);
             MmForceField* ff = recordOf(m);
             return EGbond1(1, x, sound, params, params, 1, 0, tv, &E, nullptr, nullptr, ff) +
                    EGbond1(1, x, sound, params, params, 1, 1, tv, &E, tv, nullptr, ff) +
                    EGtor3(0, x, sound, params, nullptr, 1, 1, tv, &E, tv, nullptr, ff) +
                    EGbond1(1, x, sound, params, params, 0, 0, tv, nullptr, nullptr, nullptr, ff);
         },
         4, Stage::Ran},
        {"term routines with lost counts",
         [](MmMolecule* m) {
             int answers = 0;
             for (const int n : {-1, INT_MIN})
                 answers += everyTermRoutine(recordOf(m), n, spoilt(m, 0.5), sound, params);
             double E, Esb, tv[4], g[3 * atomCount];
             // More bends than slots, and slots beyond the linear bends.
             answers += EGbend3(2, 0, 1, spoilt(m, 0.5), sound, params, params, 0, 0, tv, &E, &Esb, g,
                                nullptr, recordOf(m)) +
                        EGbend3(1, INT_MAX, 2, spoilt(m, 0.5), sound, params, params, 0, 0, tv, &E, &Esb, g,
                                nullptr, recordOf(m));
             return answers;
         },
         2 * termRoutineCount + 2, Stage::Ran},
        {"term routines with atoms and stretches outside the record",
         [](MmMolecule* m) {
             int answers = 0;
             for (const int lost : {-1, atomCount, INT_MAX, INT_MIN}) {
                 int entry[32] = {0, 1, 0, 1, 0, 1, 0, 0};
                 // The first five places hold an atom in one family or another.
                 for (int place = 0; place < 5; ++place) {
                     entry[place] = lost;
                     answers += everyTermRoutine(recordOf(m), 1, spoilt(m, 0.5), entry, params) > 0;
                     entry[place] = place % 2;
                 }
             }
             // A ligand point of 31 members, and one whose member is lost.
             int tooMany[32] = {2, 31}, lostMember[32] = {2, 1, INT_MAX};
             answers +=
                 EGcent(1, spoilt(m, 0.5), params, tooMany, 0, 0, nullptr, nullptr, nullptr, recordOf(m)) +
                 EGcent(1, spoilt(m, 0.5), params, lostMember, 0, 0, nullptr, nullptr, nullptr, recordOf(m));
             // An end that names a ligand point the record lacks.
             static const int angle[5] = {-1, -1, INT_MIN, 0, 1};
             answers += EGbendU(1, spoilt(m, 0.5), angle, params, tooMany, 0, 0, nullptr, nullptr, nullptr,
                                nullptr, recordOf(m));
             return answers + getMmHessBlockOf(recordOf(m), 0, INT_MAX) +
                    getMmHessBlockOf(recordOf(m), -1, 0) + getMmHessBlockOf(recordOf(m), 0, 0);
         },
         4 * 5 + 3 - 3, Stage::Ran},
    };
    for (const double bad : {NAN, INFINITY, -INFINITY}) {
        rows.push_back(
            {"term routines, coordinate " + std::to_string(bad),
             [=](MmMolecule* m) { return everyTermRoutine(recordOf(m), 1, spoilt(m, bad), sound, params); },
             termRoutineCount, Stage::Ran});
        rows.push_back({"term routines, numbers " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            static const int pin[1] = {0};
                            const double lost[8] = {bad, bad, bad, bad, bad, 1, 1, 1};
                            return EGpin1(1, pin, lost, spoilt(m, 0.5), 1, 0, nullptr, nullptr, nullptr,
                                          recordOf(m));
                        },
                        1, Stage::Ran});
        rows.push_back(
            {"the wall and the field, coordinate " + std::to_string(bad),
             [=](MmMolecule* m) {
                 static const int classes[atomCount] = {};
                 static const double charges[atomCount] = {0.5, -0.5};
                 double virial = 0, g[3 * atomCount] = {};
                 const double* spoiltXyz = spoilt(m, bad);
                 const std::vector<double> lost(spoiltXyz, spoiltXyz + 3 * atomCount);
                 const double* x = lost.data();
                 const double* good = spoilt(m, 0.5);
                 MmForceField* ff = recordOf(m);
                 return std::isnan(Wallpotential(x, g, 27, classes, &virial, nullptr, 1, 1, 9, 9, 9, ff)) +
                        std::isnan(ExternalPotential(x, g, 27, 2, charges, nullptr, 1, 9, ff)) +
                        std::isnan(
                            Wallpotential(good, g, 27, classes, &virial, nullptr, bad, 1, 9, 9, 9, ff)) +
                        std::isnan(ExternalPotential(good, g, 27, 1, charges, nullptr, bad, 9, ff));
             },
             4, Stage::Ran});
        rows.push_back({"multipole translations, " + std::to_string(bad),
                        [=](MmMolecule*) {
                            double in[72] = {1}, out[72];
                            const double shift[3] = {bad, 0, 1}, good[3] = {0, 0, 1};
                            const int answers = M2M(in, out, shift) + M2L(in, out, shift);
                            in[5] = bad;
                            return answers + M2M(in, out, good) + M2L(in, out, good);
                        },
                        4, Stage::None});
    }
    rows.push_back(
        {"the wall and the field with lost counts or classes",
         [](MmMolecule* m) {
             static const int lostClasses[atomCount] = {0, INT_MAX};
             static const double charges[atomCount] = {};
             double virial = 0;
             const double* x = spoilt(m, 0.5);
             MmForceField* ff = recordOf(m);
             int refused =
                 std::isnan(Wallpotential(x, nullptr, 27, lostClasses, &virial, nullptr, 1, 1, 9, 9, 9, ff));
             refused +=
                 std::isnan(Wallpotential(x, nullptr, 27, nullptr, nullptr, nullptr, 1, 1, 9, 9, 9, ff));
             for (const int count : {-1, INT_MIN, 28, INT_MAX, 26})
                 refused += std::isnan(ExternalPotential(x, nullptr, count, 2, charges, nullptr, 1, 9, ff)) +
                            std::isnan(Wallpotential(x, nullptr, count, lostClasses, &virial, nullptr, 1, 1,
                                                     9, 9, 9, ff));
             return refused + std::isnan(ExternalPotential(x, nullptr, 27, 2, nullptr, nullptr, 1, 9, ff)) +
                    std::isnan(ExternalPotential(x, nullptr, 27, 1, charges, nullptr, 1, 9, nullptr));
         },
         2 + 10 + 2, Stage::Ran});
    expectAllSurvive(rows);
}

TEST_F(CarelessHost, ParameterSetsBySignature)
{
    const std::vector<Export> exports = {
        {"mallocParameterFile", mallocParameterFile},
        {"releaseParameterFile", releaseParameterFile},
        {"fmerckb0", fmerckb0},
        {"fmerckb2", fmerckb2},
        {"fmerckb3", fmerckb3},
        {"fmerckb4", fmerckb4},
        {"famberb0", famberb0},
        {"famber2", famber2},
        {"famberb3", famberb3},
        {"famberb4", famberb4},
        {"fcharmm0", fcharmm0},
        {"fcharmm2", fcharmm2},
    };
    expectEverySurvives(exports);
}

// Each reader and builder with a set of its own force field, read from the installation's file, and the
// record of ethanol's job, which MMFF94 built: the MMFF94 builders rebuild it, the others refuse it.
TEST_F(CarelessHost, ParameterSetsWithRealSetsAndRecords)
{
    struct Family {
        const char* name;
        std::vector<Export> exports;
    };
    const std::vector<Family> families = {
        {"MMFF94",
         {{"fmerckb0", fmerckb0, {1, {2, 3}}},
          {"fmerckb2", fmerckb2, {1, {2}}},
          {"fmerckb3", fmerckb3, {1, {2, 4}}},
          {"fmerckb4", fmerckb4, {1, {2, 4, 5, 6}}}}},
        {"AMBER",
         {{"famberb0", famberb0, {1, {2, 3, 6, 7}}},
          {"famber2", famber2, {1, {2, 3}}},
          {"famberb3", famberb3, {1, {2, 3, 4}, false}},
          {"famberb4", famberb4, {1, {2}}}}},
        {"CHARMM", {{"fcharmm0", fcharmm0, {1, {2, 3}}}, {"fcharmm2", fcharmm2, {1, {2, 3}}}}},
    };
    for (const Family& family : families) {
        realParameterFamily = family.name;
        expectEverySurvives(family.exports);
    }
    realParameterFamily = "MMFF94";

    std::vector<Row> rows;
    for (const double bad : {NAN, INFINITY, -INFINITY})
        rows.push_back({"fmerckb3 and fmerckb4 on a rebuilt record, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) {
                            MmForceField* ff = recordOf(m);
                            MmParameterFile* pf = readParameterSet("MMFF94");
                            std::vector<double> lost(spoilt(m, bad), spoilt(m, bad) + 3 * atomCount);
                            return fmerckb2(pf, nullptr, 0, ff) +
                                   fmerckb3(pf, nullptr, lost.data(), nullptr, ff) +
                                   fmerckb4(pf, nullptr, lost.data(), nullptr, nullptr, nullptr, ff);
                        },
                        2, Stage::Ran});
    rows.push_back({"fmerckb2 and the other builders with sets unread, of another force field, or missing",
                    [](MmMolecule* m) {
                        MmForceField* ff = recordOf(m);
                        MmParameterFile* unread = mallocParameterFile("MMFF94", nullptr);
                        MmParameterFile* amber = readParameterSet("AMBER");
                        MmParameterFile* charmm = readParameterSet("CHARMM");
                        const double* xyz = spoilt(m, 0.5);
                        return fmerckb2(unread, nullptr, 0, ff) + fmerckb2(amber, nullptr, 0, ff) +
                               fmerckb3(charmm, nullptr, xyz, nullptr, ff) +
                               fmerckb4(nullptr, nullptr, xyz, nullptr, nullptr, nullptr, ff) +
                               famber2(amber, nullptr, nullptr, ff) +
                               famberb3(unread, nullptr, xyz, nullptr, ff) + famberb4(charmm, nullptr, ff) +
                               fcharmm2(charmm, nullptr, nullptr, ff) +
                               fcharmm2(amber, nullptr, nullptr, nullptr);
                    },
                    9, Stage::Ran});
    rows.push_back({"fmerckb0 and the other readers with files that are not there, or unknown solvents",
                    [](MmMolecule*) {
                        MmParameterFile* mmff = mallocParameterFile("MMFF94", "/nonexistent/params.MMFF94");
                        MmParameterFile* amber = mallocParameterFile("AMBER", "/nonexistent/params.AMBER99");
                        MmParameterFile* charmm = mallocParameterFile("CHARMM", "/nonexistent");
                        MmParameterFile* own = mallocParameterFile("MMFF94", nullptr);
                        return fmerckb0(mmff, nullptr, nullptr, 0, 0, 0) +
                               famberb0(amber, nullptr, nullptr, 0, 1 << 14, nullptr, nullptr) +
                               fcharmm0(charmm, nullptr, nullptr, 0) +
                               fmerckb0(own, nullptr, nullptr, 0, 7, 0) +
                               fmerckb0(own, nullptr, nullptr, 0, 0, INT_MIN) +
                               fcharmm0(mmff, nullptr, nullptr, 0) +
                               famberb0(charmm, nullptr, nullptr, 0, 0, nullptr, "") +
                               (mallocParameterFile("", nullptr) == nullptr);
                    },
                    6 + 6 + 6 + 1 + 1 + 1 + 1 + 1, Stage::None});
    expectAllSurvive(rows);
}

} // namespace
} // namespace zq::test

namespace zq::test {
namespace {

TEST_F(CarelessHost, PairKernelsBySignature)
{
    const std::vector<Export> exports = {
        {"getMmVdwClassCount", getMmVdwClassCount, {-1}},
        {"getMmNbPairList", getMmNbPairList, {0}},
        {"EGnbs6_12_se", EGnbs6_12_se, {1, {3, 4, 5, 6, 9, 20}}},
        {"EGnb6_12_es", EGnb6_12_es, {1, {3, 4, 5, 6, 16}}},
        {"EGnbs6_12_sed", EGnbs6_12_sed, {1, {3, 4, 5, 6, 9, 11, 12, 13, 14, 15, 26}}},
        {"EGnb6_12_eds", EGnb6_12_eds, {1, {3, 4, 5, 6, 10, 11, 12, 13, 14, 22}}},
        {"EGnbs6_12_seds", EGnbs6_12_seds, {1, {3, 4, 5, 6, 11, 13, 14, 15, 16, 17, 28}}},
        {"EGnb2", EGnb2, {1, {3, 4, 5, 6, 10, 21}}},
        {"EGnb1", EGnb1, {1, {3, 4, 5, 6, 19}}},
        {"EGnb1_4", EGnb1_4, {1, {3, 4, 5, 6, 11, 12}}},
        {"EGnb3", EGnb3, {1, {2, 3, 4, 5, 6, 12}}},
        {"EGnb4", EGnb4, {1, {2, 3, 4, 5, 6, 13, 14, 15, 16}}},
        {"EGnb4A", EGnb4A, {1, {2, 3, 4, 5, 6, 13, 14, 15, 16}}},
        {"EGnb6_12_eg_GroupPairList", EGnb6_12_eg_GroupPairList, {1, {2, 4, 5, 6, 7, 15}}},
        {"EGnb6_12_eg_GroupPairList_save", EGnb6_12_eg_GroupPairList_save, {1, {2, 4, 5, 6, 7, 15}}},
        {"EGnb6_12_eg_GroupPairList_noH", EGnb6_12_eg_GroupPairList_noH, {1, {2, 4, 5, 6, 7}}},
        {"EGnb12_eg_GroupPairList_noH", EGnb12_eg_GroupPairList_noH, {1, {2, 4, 5, 6, 7}}},
    };
    for (const Export& entry : exports)
        expectAllSurvive(entry.rows);
    const std::vector<Export> bare = {
        {"EGnbs6_12_se", EGnbs6_12_se},
        {"EGnb2", EGnb2},
        {"EGnb1_4", EGnb1_4},
        {"EGnb4A", EGnb4A},
        {"EGnb6_12_eg_GroupPairList", EGnb6_12_eg_GroupPairList},
        {"getMmNbPairList", getMmNbPairList},
    };
    expectEverySurvives(bare);
}

/// What every pair kernel is given in one row: ethanol's record, an atom-pair list, a group-pair list and
/// the host's tables.
struct PairKernelInputs {
    MmForceField* ff;
    const MmPairList* atomPairs;
    const MmPairList* groupPairs;
    const double* x;
    const double* charges;
    const int* types;
    const double* rStar;
    const double* eps;
    int gradFlag = 1, hessFlag = 0, offDiag = 0;
    double* g;
    double* H;
    double* diag;
    bool energies = true;
    double* drift = nullptr;
};

constexpr int pairKernelCount = 15;

/// Every pair kernel on the same inputs; the sum of their answers.
int everyPairKernel(const PairKernelInputs& in)
{
    static double E[2], field[3 * atomCount], shares[2 * atomCount];
    double* elec = in.energies ? &E[0] : nullptr;
    double* vdw = in.energies ? &E[1] : nullptr;
    const int gf = in.gradFlag, hf = in.hessFlag, od = in.offDiag;
    int count;
    return EGnbs6_12_se(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 0, 0, nullptr, gf, hf, od,
                        0, nullptr, nullptr, elec, vdw, in.g, in.H, in.diag, in.ff) +
           EGnb6_12_es(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 1, 1, gf, hf, od, elec,
                       vdw, in.g, in.H, in.diag, in.ff) +
           EGnbs6_12_sed(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 0, 0, nullptr, 0,
                         nullptr, field, nullptr, nullptr, nullptr, gf, hf, od, 0, nullptr, nullptr, elec,
                         vdw, in.g, in.H, in.diag, in.ff) +
           EGnb6_12_eds(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 1, 1, 0, nullptr, field,
                        nullptr, nullptr, nullptr, gf, hf, od, elec, vdw, in.g, in.H, in.diag, in.ff) +
           EGnbs6_12_seds(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 1, 1, 0, 0, nullptr, 0,
                          nullptr, field, nullptr, nullptr, nullptr, gf, hf, od, 0, nullptr, nullptr, elec,
                          vdw, in.g, in.H, in.diag, in.ff) +
           EGnb2(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 1, 0, 0, nullptr, gf, hf, od, 0,
                 nullptr, nullptr, elec, vdw, in.g, in.H, in.diag, in.ff) +
           EGnb1(in.atomPairs, in.x, in.types, in.rStar, in.eps, nullptr, 0, 0, gf, hf, od, 0, 0, nullptr,
                 nullptr, vdw, in.g, in.H, in.diag, in.ff) +
           EGnb1_4(in.atomPairs, in.x, in.charges, in.types, in.rStar, in.eps, 0.75, gf, elec, vdw, in.g,
                   nullptr, in.ff) +
           EGnb3(in.x, nullptr, in.charges, in.types, in.rStar, in.eps, gf, nullptr, nullptr, elec, vdw, in.g,
                 in.ff) +
           EGnb4(in.x, nullptr, in.charges, in.types, in.rStar, in.eps, 1, gf, nullptr, nullptr, elec, vdw,
                 in.g, nullptr, in.drift, nullptr, in.ff) +
           EGnb4A(in.x, nullptr, in.charges, in.types, in.rStar, in.eps, 1, gf, nullptr, nullptr, elec, vdw,
                  in.g, nullptr, in.drift, nullptr, in.ff) +
           EGnb6_12_eg_GroupPairList(in.groupPairs, &count, in.x, in.charges, in.types, in.rStar, in.eps, gf,
                                     hf, od, elec, vdw, in.g, in.H, in.diag, in.ff) +
           EGnb6_12_eg_GroupPairList_save(in.groupPairs, &count, in.x, in.charges, in.types, in.rStar, in.eps,
                                          gf, hf, od, elec, vdw, in.g, in.H, in.diag, shares, in.ff) +
           EGnb6_12_eg_GroupPairList_noH(in.groupPairs, &count, in.x, in.charges, in.types, in.rStar, in.eps,
                                         gf, elec, vdw, in.g, in.ff) +
           EGnb12_eg_GroupPairList_noH(in.groupPairs, &count, in.x, in.charges, in.types, in.rStar, in.eps,
                                       gf, elec, vdw, in.g, shares, in.ff);
}

/// Sound inputs on the record of ethanol's job: the pairs 0-2 and 1-3, no group pairs (the record has no
/// charge groups), every atom of class 0 and the host's charges.
PairKernelInputs soundPairInputs(MmMolecule* m, double bad = 0.5)
{
    static double charges[atomCount] = {-0.2, 0.1, -0.4, 0.1, 0.1, 0.1, 0.1, 0.1, 0.0};
    static double rStar[16 * 16], eps[16 * 16], g[3 * atomCount], diag[6 * atomCount], H[9 * 64];
    static int types[atomCount];
    std::fill_n(rStar, 256, 3.0), std::fill_n(eps, 256, 0.1);
    MmPairList* atomPairs = mallocPairList(32, 8);
    MmPairList* groupPairs = mallocPairList(4, 4);
    addPair(atomPairs, 0, 2), addPair(atomPairs, 1, 3);
    return {recordOf(m), atomPairs, groupPairs, spoilt(m, bad), charges, types, rStar, eps, 1, 0, 0,
            g,           H,         diag};
}

TEST_F(CarelessHost, PairKernelsOnARealRecordWithLostNumbers)
{
    std::vector<Row> rows = {
        {"pair kernels on a sound record", [](MmMolecule* m) { return everyPairKernel(soundPairInputs(m)); },
         0, Stage::Ran},
        {"pair kernels without a record",
         [](MmMolecule* m) {
             PairKernelInputs in = soundPairInputs(m);
             in.ff = nullptr;
             return everyPairKernel(in);
         },
         pairKernelCount, Stage::Ran},
        {"pair kernels without coordinates, lists or places for their energies",
         [](MmMolecule* m) {
             PairKernelInputs noXyz = soundPairInputs(m), noAtomPairs = noXyz, noGroupPairs = noXyz,
                              noEnergies = noXyz;
             noXyz.x = nullptr, noAtomPairs.atomPairs = nullptr, noGroupPairs.groupPairs = nullptr;
             noEnergies.energies = false;
             return everyPairKernel(noXyz) + everyPairKernel(noAtomPairs) + everyPairKernel(noGroupPairs) +
                    everyPairKernel(noEnergies);
         },
         // the eight kernels over atom pairs and the four over group pairs take lists
         pairKernelCount + 8 + 4 + pairKernelCount, Stage::Ran},
        {"pair kernels asked for derivatives without their arrays, or a Hessian of a record without one",
         [](MmMolecule* m) {
             PairKernelInputs noGradient = soundPairInputs(m), throughMap = noGradient,
                              noDiagonal = noGradient;
             noGradient.g = nullptr;
             throughMap.hessFlag = 1, throughMap.offDiag = 1;
             noDiagonal.hessFlag = 1, noDiagonal.diag = nullptr;
             return everyPairKernel(noGradient) + everyPairKernel(throughMap) + everyPairKernel(noDiagonal);
         },
         // the kernels over lists heed the gradient flag (the neighbour-list ones add a gradient only where
         // they are given one); nine of them have a Hessian
         (7 + 4) + 9 + 9, Stage::Ran},
        {"pair kernels with pairs and classes outside the record",
         [](MmMolecule* m) {
             PairKernelInputs far = soundPairInputs(m), groups = far, lostClass = far, negativeClass = far;
             MmPairList* beyond = mallocPairList(32768, 4);
             addPair(beyond, 3, 32767);
             MmPairList* someGroups = mallocPairList(4, 4);
             addPair(someGroups, 0, 1);
             far.atomPairs = beyond, groups.groupPairs = someGroups;
             static int lost[atomCount], negative[atomCount];
             lost[4] = INT_MAX, negative[8] = -1;
             lostClass.types = lost, negativeClass.types = negative;
             return everyPairKernel(far) + everyPairKernel(groups) + everyPairKernel(lostClass) +
                    everyPairKernel(negativeClass);
         },
         8 + 4 + 2 * pairKernelCount, Stage::Ran},
        {"pair kernels noting class changes without lists for them",
         [](MmMolecule* m) {
             const PairKernelInputs in = soundPairInputs(m);
             double elec, vdw;
             MmPairList* list = mallocPairList(32, 4);
             return EGnbs6_12_se(in.atomPairs, in.x, nullptr, nullptr, nullptr, nullptr, 2.0, 0, nullptr, 0,
                                 0, 0, 1, nullptr, list, &elec, &vdw, nullptr, nullptr, nullptr, in.ff) +
                    EGnb2(in.atomPairs, in.x, nullptr, nullptr, nullptr, nullptr, 1, 0, -1.0, nullptr, 0, 0,
                          0, 1, list, nullptr, &elec, &vdw, nullptr, nullptr, nullptr, in.ff) +
                    EGnb1(in.atomPairs, in.x, nullptr, nullptr, nullptr, nullptr, 2.0, 9.0, 0, 0, 0, 0, 1,
                          list, nullptr, &vdw, nullptr, nullptr, nullptr, in.ff) +
                    // bounds of 0 test nothing, and need no lists
                    EGnb2(in.atomPairs, in.x, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, 0, 0, 0,
                          1, nullptr, nullptr, &elec, &vdw, nullptr, nullptr, nullptr, in.ff);
         },
         3, Stage::Ran},
        {"neighbour-list kernels with lost lists",
         [](MmMolecule* m) {
             const PairKernelInputs in = soundPairInputs(m);
             static const int start[atomCount + 1] = {0, 2, 1, 3, 3, 3, 3, 3, 3, 3};
             static const int rising[atomCount + 1] = {0, 1, 2, 2, 2, 2, 2, 2, 2, 2}, partners[2] = {1, 99};
             static const int moleculesFromOne[1] = {1};
             double elec, vdw;
             return EGnb4A(in.x, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, start, partners, &elec,
                           &vdw, nullptr, nullptr, nullptr, nullptr, in.ff) +
                    EGnb4A(in.x, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, rising, partners, &elec,
                           &vdw, nullptr, nullptr, nullptr, nullptr, in.ff) +
                    EGnb4A(in.x, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, rising, nullptr, &elec,
                           &vdw, nullptr, nullptr, nullptr, nullptr, in.ff) +
                    EGnb3(in.x, nullptr, nullptr, nullptr, nullptr, nullptr, 0, moleculesFromOne, partners,
                          &elec, &vdw, nullptr, in.ff) +
                    EGnb4(in.x, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, moleculesFromOne, partners,
                          &elec, &vdw, nullptr, nullptr, nullptr, nullptr, in.ff);
         },
         5, Stage::Ran},
    };
    for (const double bad : {NAN, INFINITY, -INFINITY}) {
        rows.push_back({"pair kernels, coordinate " + std::to_string(bad),
                        [=](MmMolecule* m) { return everyPairKernel(soundPairInputs(m, bad)); },
                        pairKernelCount, Stage::Ran});
        rows.push_back(
            {"pair kernels, charges, tables and drift " + std::to_string(bad),
             [=](MmMolecule* m) {
                 PairKernelInputs charged = soundPairInputs(m), tabled = charged, drifting = charged;
                 static double charges[atomCount], rStar[16 * 16], drift;
                 std::fill_n(rStar, 256, 3.0);
                 charges[2] = bad, rStar[0] = bad, drift = bad;
                 charged.charges = charges, tabled.rStar = rStar, drifting.drift = &drift;
                 return everyPairKernel(charged) + everyPairKernel(tabled) + everyPairKernel(drifting);
             },
             // EGnb1 and EGnb3 read no charges; EGnb4 and EGnb4A keep a drift
             (pairKernelCount - 2) + pairKernelCount + 2, Stage::Ran});
    }
    expectAllSurvive(rows);
}

} // namespace
} // namespace zq::test

namespace zq::test {
namespace {

TEST_F(CarelessHost, GridKernelRoutinesBySignature)
{
    const std::vector<Export> exports = {
        {"EGnb6_12s_e_GridNear", EGnb6_12s_e_GridNear},
        {"EGnb6_12_e_GridNear", EGnb6_12_e_GridNear},
        {"EGnb6_12s_e_GridNear_noH", EGnb6_12s_e_GridNear_noH},
        {"EGnb6_12s_e_GridNear_sort", EGnb6_12s_e_GridNear_sort},
        {"EGnb6_12s_e_GridPair", EGnb6_12s_e_GridPair},
        {"EGnb6_12s_e_GridPair_noH", EGnb6_12s_e_GridPair_noH},
        {"EGnb_e_GridPair", EGnb_e_GridPair},
        {"EGnb_e_GridPair_noH", EGnb_e_GridPair_noH},
        {"EGnb_e_GridPair_noH_partE", EGnb_e_GridPair_noH_partE},
        {"EGnb6_12s_e_GridPairList", EGnb6_12s_e_GridPairList},
        {"EGnb6_12s_e_GridPairList_noH", EGnb6_12s_e_GridPairList_noH},
        {"EGnb12s_e_GridPairList_noH", EGnb12s_e_GridPairList_noH},
        {"generateMultipoles", generateMultipoles},
        {"L2P", L2P},
        {"P2P", P2P},
        {"allLeafs", allLeafs},
        {"genNearRange", genNearRange},
        {"resortGridPairs", resortGridPairs},
    };
    expectEverySurvives(exports);
}

TEST_F(CarelessHost, GridKernelRoutinesOnARecordWithoutAGrid)
{
    // Ethanol's record after a plain job holds no grid: every call is refused, whatever is spoilt.
    const Refusal status{1}, index{-1};
    const std::vector<Export> exports = {
        {"EGnb6_12s_e_GridNear", EGnb6_12s_e_GridNear, status},
        {"EGnb6_12_e_GridNear", EGnb6_12_e_GridNear, status},
        {"EGnb6_12s_e_GridNear_noH", EGnb6_12s_e_GridNear_noH, status},
        {"EGnb6_12s_e_GridNear_sort", EGnb6_12s_e_GridNear_sort, status},
        {"EGnb6_12s_e_GridPair", EGnb6_12s_e_GridPair, status},
        {"EGnb6_12s_e_GridPair_noH", EGnb6_12s_e_GridPair_noH, status},
        {"EGnb_e_GridPair", EGnb_e_GridPair, status},
        {"EGnb_e_GridPair_noH", EGnb_e_GridPair_noH, status},
        {"EGnb_e_GridPair_noH_partE", EGnb_e_GridPair_noH_partE, status},
        {"EGnb6_12s_e_GridPairList", EGnb6_12s_e_GridPairList, status},
        {"EGnb6_12s_e_GridPairList_noH", EGnb6_12s_e_GridPairList_noH, status},
        {"EGnb12s_e_GridPairList_noH", EGnb12s_e_GridPairList_noH, status},
        {"generateMultipoles", generateMultipoles, status},
        {"L2P", L2P, status},
        {"P2P", P2P, index},
        {"allLeafs", allLeafs, index},
        {"resortGridPairs", resortGridPairs, index},
    };
    expectEverySurvives(exports);
}

/// Ethanol's record on a grid path, and the host's arrays for its kernels: charges, coordinates, one van der
/// Waals type for every atom and tables with room for 64 types. `typeCount` is the record's, found as the
/// first type that a kernel refuses.
struct GridRecord {
    std::optional<Job> job;
    MmForceField* ff = nullptr;
    int atoms = 0, typeCount = -1;
    std::vector<double> x, q, rStar, eps, tail, g, diag, shares, groupBlocks;
    std::vector<int> types, groupStart, heads;
    double Eelec = 0, Evdw = 0;
    int pairs = 0;

    explicit GridRecord(const std::string& keywords)
        : rStar(64 * 64, 3), eps(64 * 64, 0.1), tail(3 * 64 * 64, 0.01), groupStart(64, -1), heads(64, -1)
    {
        job.emplace(fromSmiles("CCO"), keywords);
        require(job->run(), "the job");
        ff = getMmForceField(job->get());
        atoms = atomCount;
        x.resize(3 * atoms), q.assign(atoms, 0.1), g.resize(3 * atoms), diag.resize(6 * atoms);
        shares.resize(2 * atoms), groupBlocks.resize(9 * 64), types.assign(atoms, 0);
        for (int atom = 0; atom < atoms; ++atom)
            getMmAtom(job->get(), atom, x.data() + 3 * atom);
        for (int type = 0; type < 64 && typeCount < 0; ++type) {
            types.assign(atoms, type);
            if (nearNoH() != 0)
                typeCount = type;
        }
        types.assign(atoms, 0);
    }
    int nearNoH(const double* xyz = nullptr, MmForceField* grid = nullptr)
    {
        return EGnb6_12s_e_GridNear_noH(grid ? grid : ff, &pairs, xyz ? xyz : x.data(), q.data(),
                                        types.data(), rStar.data(), eps.data(), tail.data(), 1, &Eelec, &Evdw,
                                        g.data(), ff);
    }

    /// Every kernel over groups, with a gradient, on these arrays; the sum of their answers.
    int everyGroupKernel(const double* xyz, const int* atomTypes, int ownHead, int nHeads,
                         const MmForceField* grid = nullptr)
    {
        const MmForceField* walked = grid ? grid : ff;
        const double* q0 = q.data();
        double* G = g.data();
        const double *R = rStar.data(), *e = eps.data(), *t = tail.data();
        double* d = diag.data();
        int* P = &pairs;
        const int* h = heads.data();
        return EGnb6_12s_e_GridNear(walked, P, xyz, q0, atomTypes, R, e, t, 1, 0, 0, 0, &Eelec, &Evdw, G,
                                    nullptr, d, nullptr, nullptr, ff) +
               EGnb6_12_e_GridNear(walked, P, xyz, q0, atomTypes, R, e, 1, 0, 0, 0, &Eelec, &Evdw, G, nullptr,
                                   d, nullptr, nullptr, ff) +
               EGnb6_12s_e_GridNear_noH(walked, P, xyz, q0, atomTypes, R, e, t, 1, &Eelec, &Evdw, G, ff) +
               EGnb6_12s_e_GridNear_sort(1.2, walked, P, xyz, q0, atomTypes, R, e, 1, 0, &Eelec, &Evdw, G,
                                         ff) +
               EGnb6_12s_e_GridPair(walked, ownHead, h, nHeads, P, xyz, q0, atomTypes, R, e, t, 1, 0, 0, 0,
                                    &Eelec, &Evdw, G, nullptr, d, nullptr, nullptr, shares.data(), ff) +
               EGnb6_12s_e_GridPair_noH(walked, ownHead, h, nHeads, P, xyz, q0, atomTypes, R, e, t, 1, &Eelec,
                                        &Evdw, G, ff) +
               EGnb_e_GridPair(walked, ownHead, h, nHeads, P, xyz, q0, 1, 0, 0, 0, &Eelec, G, nullptr, d,
                               nullptr, nullptr, shares.data(), ff) +
               EGnb_e_GridPair_noH(walked, ownHead, h, nHeads, P, xyz, q0, 1, &Eelec, G, ff) +
               EGnb_e_GridPair_noH_partE(walked, ownHead, h, nHeads, P, xyz, q0, 1, &Eelec, G, shares.data(),
                                         ff) +
               EGnb6_12s_e_GridPairList(0, P, xyz, q0, atomTypes, R, e, t, 1, 0, 0, 0, &Eelec, &Evdw, G,
                                        nullptr, d, nullptr, nullptr, shares.data(), ff) +
               EGnb6_12s_e_GridPairList_noH(1, P, xyz, q0, atomTypes, R, e, t, 1, &Eelec, &Evdw, G, ff) +
               EGnb12s_e_GridPairList_noH(2, P, xyz, q0, atomTypes, R, e, 1, &Eelec, &Evdw, G, shares.data(),
                                          ff);
    }
};

constexpr int groupKernelCount = 12;
constexpr char cutoffGrid[] = "SOPT NOSYMTRY IGNORE_WARNING FARMPM=1 VDW=5 VDW2=5.5 FARELECT=6 FARELECT2=8";
constexpr char octTree[] = "SOPT NOSYMTRY IGNORE_WARNING FARMPM=3";

TEST_F(CarelessHost, GridKernelRoutinesOnARealGridWithLostNumbers)
{
    std::vector<Row> rows = {
        {"grid kernels on a sound grid",
         [](MmMolecule*) {
             GridRecord r(cutoffGrid);
             r.heads[0] = 0;
             return r.everyGroupKernel(r.x.data(), r.types.data(), 0, 1) + (r.typeCount < 1);
         },
         0, Stage::None},
        {"grid kernels with a type outside the record's",
         [](MmMolecule*) {
             GridRecord r(cutoffGrid);
             int refused = 0;
             for (const int lost : {-1, INT_MIN}) {
                 std::vector<int> types(r.types);
                 types[2] = lost;
                 refused += r.everyGroupKernel(r.x.data(), types.data(), -1, 0);
             }
             std::vector<int> types(r.types);
             types[r.atoms - 1] = r.typeCount;
             return refused + r.everyGroupKernel(r.x.data(), types.data(), -1, 0);
         },
         // the electrostatic kernels read no types
         3 * (groupKernelCount - 3), Stage::None},
        {"cell kernels with heads outside the grid or a count below 0",
         [](MmMolecule*) {
             GridRecord r(cutoffGrid);
             int refused = 0;
             r.heads[0] = 0;
             for (const int own : {r.atoms, INT_MAX, -2, INT_MIN})
                 refused += r.everyGroupKernel(r.x.data(), r.types.data(), own, 1);
             for (const int count : {-1, INT_MIN})
                 refused += r.everyGroupKernel(r.x.data(), r.types.data(), 0, count);
             r.heads[0] = INT_MAX;
             return refused + r.everyGroupKernel(r.x.data(), r.types.data(), 0, 1);
         },
         7 * 5, Stage::None},
        {"grid kernels on another record's grid, and on a record without groups",
         [](MmMolecule* m) {
             GridRecord r(cutoffGrid), other(cutoffGrid);
             // The list kernels walk no grid.
             return r.everyGroupKernel(r.x.data(), r.types.data(), -1, 0, other.ff) +
                    r.everyGroupKernel(r.x.data(), r.types.data(), -1, 0, getMmForceField(m)) +
                    EGnb6_12s_e_GridNear_noH(getMmForceField(m), &r.pairs, r.x.data(), r.q.data(),
                                             r.types.data(), r.rStar.data(), r.eps.data(), r.tail.data(), 0,
                                             &r.Eelec, &r.Evdw, nullptr, getMmForceField(m));
         },
         2 * (groupKernelCount - 3) + 1, Stage::Ran},
        {"grid kernels asked for derivatives without their arrays, or for a Hessian the record lacks",
         [](MmMolecule*) {
             GridRecord r(cutoffGrid);
             const double* x = r.x.data();
             double* none = nullptr;
             return EGnb6_12s_e_GridNear_noH(r.ff, &r.pairs, x, r.q.data(), r.types.data(), r.rStar.data(),
                                             r.eps.data(), r.tail.data(), 1, &r.Eelec, &r.Evdw, none, r.ff) +
                    EGnb6_12s_e_GridNear(r.ff, &r.pairs, x, r.q.data(), r.types.data(), r.rStar.data(),
                                         r.eps.data(), r.tail.data(), 1, 1, 0, 0, &r.Eelec, &r.Evdw,
                                         r.g.data(), nullptr, none, nullptr, nullptr, r.ff) +
                    EGnb6_12s_e_GridNear(r.ff, &r.pairs, x, r.q.data(), r.types.data(), r.rStar.data(),
                                         r.eps.data(), r.tail.data(), 1, 1, 1, 0, &r.Eelec, &r.Evdw,
                                         r.g.data(), r.diag.data(), r.diag.data(), nullptr, nullptr, r.ff) +
                    EGnb6_12s_e_GridNear(r.ff, &r.pairs, x, r.q.data(), r.types.data(), r.rStar.data(),
                                         r.eps.data(), r.tail.data(), 1, 1, 0, 1, &r.Eelec, &r.Evdw,
                                         r.g.data(), nullptr, r.diag.data(), r.groupBlocks.data(), nullptr,
                                         r.ff) +
                    EGnb6_12s_e_GridPair(r.ff, -1, nullptr, 0, &r.pairs, x, r.q.data(), r.types.data(),
                                         r.rStar.data(), r.eps.data(), r.tail.data(), 0, 0, 0, 0, &r.Eelec,
                                         &r.Evdw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         r.ff) +
                    EGnb6_12s_e_GridPair_noH(r.ff, 0, nullptr, 1, &r.pairs, x, r.q.data(), r.types.data(),
                                             r.rStar.data(), r.eps.data(), r.tail.data(), 0, &r.Eelec,
                                             &r.Evdw, nullptr, r.ff) +
                    EGnb6_12s_e_GridNear_sort(NAN, r.ff, &r.pairs, x, r.q.data(), r.types.data(),
                                              r.rStar.data(), r.eps.data(), 0, 0, &r.Eelec, &r.Evdw, nullptr,
                                              r.ff) +
                    EGnb6_12s_e_GridNear_noH(r.ff, nullptr, x, r.q.data(), r.types.data(), r.rStar.data(),
                                             r.eps.data(), r.tail.data(), 0, &r.Eelec, &r.Evdw, nullptr,
                                             r.ff);
         },
         // no gradient, no diagonal, no map, group blocks without starts, no shares, no heads, a lost touch
         // factor, no pair count
         8, Stage::None},
        {"the far field, the leaves and the near pairs with lost numbers",
         [](MmMolecule*) {
             GridRecord r(octTree), cut(cutoffGrid);
             double local[72] = {}, centre[3] = {}, E = 0;
             int leaves[8], count = 0, finest = -1, refused = 0;
             for (int level = 1; level < 16 && finest < 0; ++level)
                 if (allLeafs(0, level, 0, r.ff, leaves, &count, 0) >= 0)
                     finest = level;
             for (const int head : {r.atoms, -2, INT_MAX})
                 refused += L2P(r.ff, head, centre, local, r.x.data(), r.q.data(), 1, 1, &E, r.g.data(),
                                r.diag.data());
             refused += L2P(r.ff, -1, centre, local, r.x.data(), r.q.data(), 1, 1, &E, r.g.data(), nullptr) +
                        L2P(r.ff, -1, centre, local, r.x.data(), nullptr, 0, 0, &E, nullptr, nullptr) +
                        generateMultipoles(cut.ff, cut.x.data(), cut.q.data());
             for (const int level : {-1, finest, INT_MAX})
                 refused += allLeafs(level, finest, 0, r.ff, leaves, &count, 8) == -1;
             for (const int node : {-1, 1, INT_MIN})
                 refused += allLeafs(0, finest, node, r.ff, leaves, &count, 8) == -1;
             count = 9;
             refused += (allLeafs(0, finest, 0, r.ff, leaves, &count, 8) == -1) +
                        (allLeafs(0, finest, 0, r.ff, nullptr, &count, 8) == -1) +
                        (allLeafs(0, finest, 0, r.ff, leaves, nullptr, 8) == -1) +
                        (allLeafs(0, finest + 1, 0, r.ff, leaves, &count, 8) == -1);
             MmPairList* list = mallocPairList(0, 8);
             for (const int lost : {-1, r.atoms + 1, INT_MAX})
                 refused += resortGridPairs(lost, list, list, list, r.ff, r.ff) == -1;
             refused += (resortGridPairs(1, list, list, list, r.ff, r.ff) == -1) +
                        (resortGridPairs(1, nullptr, list, list, r.ff, r.ff) == -1) +
                        (resortGridPairs(1, list, mallocPairList(0, 8), list, r.ff, cut.ff) == -1);
             return refused + (finest < 1) * 100;
         },
         3 + 3 + 3 + 3 + 4 + 3 + 3, Stage::None},
        {"cell classes with lost widths and ranges",
         [](MmMolecule*) {
             static int list[3 * 9 * 9 * 9];
             int refused = 0;
             for (const double width : {0.0, -4.0, double(NAN), double(INFINITY)})
                 refused += genNearRange(nullptr, list, nullptr, list, nullptr, list, width, 9.5, 12, 16, 0);
             for (const double range : {double(NAN), double(INFINITY), -double(INFINITY), 1e9})
                 refused += genNearRange(nullptr, list, nullptr, list, nullptr, list, 4, 9.5, 12, range, 0);
             // A range far below 0 lists nothing. Without list 'b' nothing is classified, and the counts are
             // cleared.
             int count = 5;
             refused += genNearRange(&count, list, &count, list, &count, list, 4, 9.5, 12, -1e300, 0) + count;
             count = 5;
             return refused +
                    genNearRange(&count, nullptr, &count, nullptr, &count, nullptr, 4, 9.5, 12, 16, 3) +
                    count;
         },
         4 + 4, Stage::None},
    };
    for (const double bad : {NAN, INFINITY, -INFINITY}) {
        rows.push_back({"grid kernels, coordinate " + std::to_string(bad),
                        [=](MmMolecule*) {
                            GridRecord r(cutoffGrid);
                            std::vector<double> x(r.x);
                            x[4] = bad;
                            return r.everyGroupKernel(x.data(), r.types.data(), -1, 0);
                        },
                        groupKernelCount, Stage::None});
        rows.push_back({"grid kernels, charges and tables " + std::to_string(bad),
                        [=](MmMolecule*) {
                            GridRecord r(cutoffGrid);
                            r.q[1] = bad;
                            int refused = r.everyGroupKernel(r.x.data(), r.types.data(), -1, 0);
                            r.q[1] = 0.1, r.eps[0] = bad;
                            return refused + r.everyGroupKernel(r.x.data(), r.types.data(), -1, 0);
                        },
                        2 * groupKernelCount - 3, Stage::None});
        rows.push_back(
            {"the far field, numbers " + std::to_string(bad),
             [=](MmMolecule*) {
                 GridRecord r(octTree);
                 double local[72] = {}, centre[3] = {}, E = 0;
                 std::vector<double> x(r.x);
                 x[1] = bad;
                 static const int none[1] = {-1};
                 MmPairList* excluded = mallocPairList(0, 8);
                 int refused =
                     L2P(r.ff, -1, centre, local, x.data(), r.q.data(), 0, 0, &E, nullptr, nullptr) +
                     generateMultipoles(r.ff, x.data(), r.q.data()) +
                     (P2P(r.ff, -1, none, 1, excluded, x.data(), r.q.data(), r.types.data(), r.rStar.data(),
                          r.eps.data(), r.tail.data(), 0, 0, &r.Eelec, &r.Evdw, nullptr, nullptr,
                          r.ff) == -1);
                 local[7] = bad;
                 refused += L2P(r.ff, -1, centre, local, r.x.data(), r.q.data(), 0, 0, &E, nullptr, nullptr);
                 local[7] = 0, centre[2] = bad;
                 return refused +
                        L2P(r.ff, -1, centre, local, r.x.data(), r.q.data(), 0, 0, &E, nullptr, nullptr);
             },
             5, Stage::None});
    }
    expectAllSurvive(rows);
}

} // namespace
} // namespace zq::test
