// What a thread keeps from one molecule to the next to set the next one up sooner (the typing rules found for
// an atom's surroundings, the parameter rows found for a set's types, the buffers of a freed molecule, the
// words of the keyword texts that it read last, which the jobs below repeat) must
// never reach a result: every molecule gets the same bits whatever its thread computed before it. Each
// molecule is first run in a thread of its own, which has kept nothing; then the molecules are run in turn
// in one thread, in order, in reverse and mixed with molecules made to differ from each other only beyond
// an atom's first neighbours or in one neighbour's type or bond order; then in two threads at once.

#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/suite_job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

/// A molecule and the force field it is run under: MMFF94 or MMFF94S, of the published parameters alone
/// (NOEXTEND) or with the installation's extensions, which are another set of tables.
struct Case {
    SdRecord record;
    std::string forceField;
};

/// Each result the host reads back, by name, as bits.
using Result = std::map<std::string, std::vector<std::uint64_t>>;

const std::string common = " POSTSOLVENT=NONE NOSYMTRY DOPROPARC";

void add(std::vector<std::uint64_t>& bits, double value)
{
    bits.push_back(std::bit_cast<std::uint64_t>(value));
}

void addAll(Result& result, const std::string& name, std::span<const double> values)
{
    std::vector<std::uint64_t>& bits = result[name];
    for (const double value : values)
        add(bits, value);
}

/// The single point's types, charges and energy terms, then a short minimization's end.
Result resultOf(const Case& c)
{
    Result result;
    {
        Job job = jobFor(c.record, c.forceField + common + " SOPT");
        result["single point status"] = {static_cast<std::uint64_t>(job.run())};
        add(result["single point energy"], job.energy());
        for (const char* name : {"MM_ATOM_TYPES", "MM_FORMAL_CHARGE", "MM_ENERGY"})
            addAll(result, name, propertyValues(job->propDict, name));
        for (int atom = 1; atom <= c.record.molecule.atomCount(); ++atom) {
            double charge = 0;
            const int status = getMmAtomProp(job.get(), MM_ATOM_PARTIAL_CHARGE, atom, &charge);
            add(result["partial charges"], status == 0 ? charge : -999);
        }
    }
    Job job = jobFor(c.record, c.forceField + common + " OPT OPTCYCLE=12");
    result["minimization status"] = {static_cast<std::uint64_t>(job.run()),
                                     static_cast<std::uint64_t>(job->step)};
    add(result["minimized energy"], job.energy());
    for (const Vec3& xyz : job.xyz())
        addAll(result, "minimized coordinates", {&xyz.x, 3});
    return result;
}

/// The same, or what refused the molecule: a step that throws in a thread of the test would end it.
Result guardedResultOf(const Case& c)
{
    try {
        return resultOf(c);
    } catch (const std::exception& error) {
        return {{std::string("refused: ") + error.what(), {}}};
    }
}

/// The first result of `got` that differs from `want`, or an empty text.
std::string firstDifference(const Result& want, const Result& got)
{
    for (const auto& [name, bits] : want) {
        const auto found = got.find(name);
        if (found == got.end())
            return name + " missing, with " + (got.empty() ? "nothing" : got.begin()->first);
        if (found->second != bits) {
            const auto [at, other] = std::ranges::mismatch(bits, found->second);
            return name + " from entry " + std::to_string(at - bits.begin());
        }
    }
    return got.size() == want.size() ? "" : "extra results";
}

SdRecord handMade(std::string_view smiles)
{
    TestMolecule molecule = fromSmiles(smiles);
    molecule.name = smiles;
    return {molecule, std::vector<int>(static_cast<std::size_t>(molecule.atomCount()))};
}

/// Groups of molecules in which some atom sees the same first neighbours and differs further out: in a
/// neighbour's type, in a bond order one bond away, or in a ring.
std::vector<Case> handMadeCases()
{
    const char* const smiles[] = {
        // The nitrogen's carbon is vinylic, a carbonyl's or a thiocarbonyl's, or saturated.
        "CC(=O)NC",
        "C=CNC",
        "CC(=S)NC",
        "CCNC",
        // The carbonyl oxygen's carbon carries an acid's, an ester's, a ketone's or an amide's group.
        "CC(=O)O",
        "CC(=O)OC",
        "CC(=O)C",
        "CC(=O)N",
        "CC(=O)[O-]",
        // An alkyne's carbon next to a nitrogen, or a nitrile's.
        "CC#CN",
        "CCC#N",
        "NCC#C",
        // A nitrogen on a phosphate or on a phosphine, a sulfone or a sulfoxide.
        "NP(=O)(O)O",
        "NP(C)C",
        "CS(=O)(=O)N",
        "CS(=O)N",
        // The same bonds in and out of rings of five and six, and with a double bond across.
        "C1CCCC1",
        "C1CCC=C1",
        "C1CCCCC1",
        "C1CC=CCC1",
        "CCCCC",
        // An iminium's and an amidinium's nitrogen, and a guanidine's.
        "C[NH+]=CC",
        "NC=[NH2+]",
        "NC(N)=[NH2+]",
        "NC(N)=N",
        // The oxygen of a phenol against one on a ring without the double bonds.
        "C1=CC=C(O)C=C1",
        "C1CCC(O)CC1",
        "C1=CC=CN1",
        "C1=CC=CO1",
    };
    std::vector<Case> cases;
    for (const char* s : smiles)
        for (const char* forceField : {"MMFF94 NOEXTEND", "MMFF94S NOEXTEND", "MMFF94"})
            cases.push_back({handMade(s), forceField});
    return cases;
}

/// The suite's four files, each under its own force field, every other molecule with the extensions, and
/// each under one of more van der Waals ranges than the fitted tails are kept for: all of it with
/// ZQ_LONG_TESTS, else a fixed sample of about a hundred molecules.
std::vector<Case> suiteCases()
{
    const char* const ranges[] = {
        "", " VDW=5 VDW2=7.5", " VDW=4.5 VDW2=8", " VDW=6 VDW2=8.5", " VDW=5.5 VDW2=9", " VDW=4 VDW2=6.5"};
    const bool whole = std::getenv("ZQ_LONG_TESTS") != nullptr;
    std::vector<Case> cases;
    for (const auto& [file, forceField] : {std::pair{"MMFF94_dative.sdf", "MMFF94"},
                                           {"MMFF94_hypervalent.sdf", "MMFF94"},
                                           {"MMFF94s_dative.sdf", "MMFF94S"},
                                           {"MMFF94s_hypervalent.sdf", "MMFF94S"}}) {
        const std::vector<SdRecord> records = validationSuite(file);
        const std::size_t step = whole ? 1 : 14;
        for (std::size_t i = 0; i < records.size(); i += step)
            cases.push_back({records[i], forceField + std::string(i / step % 2 == 0 ? " NOEXTEND" : "") +
                                             ranges[cases.size() % std::size(ranges)]});
    }
    return cases;
}

/// The results of `order`'s cases, in that order, all in one new thread.
std::vector<Result> inOneThread(const std::vector<Case>& cases, const std::vector<std::size_t>& order)
{
    std::vector<Result> results(cases.size());
    std::thread([&] {
        for (const std::size_t i : order)
            results[i] = guardedResultOf(cases[i]);
    }).join();
    return results;
}

class KeptAcrossMolecules : public testing::Test {
protected:
    void SetUp() override
    {
        suite = suiteCases();
        if (suite.empty())
            GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
        cases = suite;
        const std::vector<Case> made = handMadeCases();
        cases.insert(cases.end(), made.begin(), made.end());
        for (const Case& c : cases) {
            std::thread([&] { fresh.push_back(guardedResultOf(c)); }).join();
            quiet.take();
        }
        // The comparisons below are of real results only if the suite's single points succeed.
        for (std::size_t i = 0; i < suite.size(); ++i)
            ASSERT_EQ(fresh[i]["single point status"], std::vector<std::uint64_t>{0})
                << suite[i].record.molecule.name;
    }

    /// Every case of `order` (indices of `cases`) run in turn must give its result of a fresh thread.
    void expectFreshResults(const std::vector<Result>& results, const std::vector<std::size_t>& order,
                            const std::string& how)
    {
        int wrong = 0;
        for (const std::size_t i : order)
            if (const std::string difference = firstDifference(fresh[i], results[i]); !difference.empty())
                if (++wrong <= 10)
                    ADD_FAILURE() << how << ": " << cases[i].record.molecule.name << " ("
                                  << cases[i].forceField << "): " << difference;
        EXPECT_EQ(wrong, 0) << how << ": molecules whose results depend on what the thread did before";
    }

    std::vector<std::size_t> indices(std::size_t from, std::size_t to) const
    {
        std::vector<std::size_t> order(to - from);
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = from + i;
        return order;
    }

    CapturedOutput quiet;
    std::vector<Case> suite, cases;
    std::vector<Result> fresh;
};

TEST_F(KeptAcrossMolecules, OneThreadGivesEachMoleculeItsOwnResultInAnyOrder)
{
    const std::vector<std::size_t> forward = indices(0, suite.size());
    std::vector<std::size_t> reverse = forward;
    std::ranges::reverse(reverse);
    // Each hand-made molecule after a suite molecule, so that each follows molecules of other surroundings
    // and of the other force field.
    std::vector<std::size_t> mixed;
    for (std::size_t i = 0, made = suite.size(); i < suite.size() || made < cases.size(); ++i) {
        if (made < cases.size())
            mixed.push_back(made++);
        if (i < suite.size())
            mixed.push_back(i);
    }
    for (const auto& [how, order] :
         {std::pair{"the suite in order", forward}, {"the suite in reverse", reverse}, {"mixed", mixed}}) {
        expectFreshResults(inOneThread(cases, order), order, how);
        quiet.take();
    }
}

TEST_F(KeptAcrossMolecules, TwoThreadsAtOnceGiveEachMoleculeItsOwnResult)
{
    const std::size_t half = cases.size() / 2;
    const std::vector<std::size_t> first = indices(0, half), second = indices(half, cases.size());
    std::vector<Result> results(cases.size());
    const auto run = [&](const std::vector<std::size_t>& order) {
        for (const std::size_t i : order)
            results[i] = guardedResultOf(cases[i]);
    };
    std::thread a(run, std::cref(first)), b(run, std::cref(second));
    a.join();
    b.join();
    expectFreshResults(results, indices(0, cases.size()), "two threads");
}

} // namespace
} // namespace zq::test
