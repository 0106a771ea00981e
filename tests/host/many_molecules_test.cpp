// A host may make, run and free molecules for as long as it lives: memory stays flat, and a molecule's result
// does not depend on what the process computed before it.

#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/suite_job.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zq::test {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZQ_TEST_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr char bitsMark[] = "energy bits: ";
const std::string shortMinimization = "MMFF94 OPT OPTCYCLE=10 NOSYMTRY POSTSOLVENT=NONE";

/// What the allocator holds for the program, in bytes. Resident memory also moves when the allocator takes or
/// gives back whole chunks of address space, which a leak check must not read as a leak.
long heldBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double minimizedEnergy(const SdRecord& record)
{
    Job job = jobFor(record, shortMinimization);
    job.run();
    return job.energy();
}

/// The energy of `record` in a process that has computed nothing before it, to the last bit.
std::uint64_t energyInAFreshProcess(const SdRecord& record)
{
    const ChildResult child = runInChild([&] {
        const CapturedOutput quiet;
        const double energy = minimizedEnergy(record);
        std::printf("%s%016llx", bitsMark,
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(energy)));
    });
    const std::size_t bits = child.output.rfind(bitsMark);
    EXPECT_TRUE(child.exitStatus == 0 && bits != std::string::npos) << child.output;
    return bits == std::string::npos
               ? 0
               : std::stoull(child.output.substr(bits + std::strlen(bitsMark)), nullptr, 16);
}

TEST(ManyMolecules, TenThousandInOneProcess)
{
    const std::vector<SdRecord> records = validationSuite("MMFF94_hypervalent.sdf");
    if (records.empty())
        GTEST_SKIP() << "ZQ_VALIDATION_DIR is not set";
    constexpr int count = 10'000, settled = 1'000;
    const SdRecord& last = records[(count - 1) % records.size()];
    const std::uint64_t fresh = energyInAFreshProcess(last);

    CapturedOutput output;
    long residentWhenSettled = 0, heldWhenSettled = 0;
    std::vector<double> firstRound(records.size());
    int changes = 0;
    std::string firstChange;
    double energy = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t record = i % records.size();
        energy = minimizedEnergy(records[record]);
        output.take();
        if (i < std::ssize(records))
            firstRound[record] = energy;
        else if (std::bit_cast<std::uint64_t>(energy) != std::bit_cast<std::uint64_t>(firstRound[record]) &&
                 changes++ == 0)
            firstChange = records[record].molecule.name + " at molecule " + std::to_string(i + 1);
        if (i + 1 == settled) {
            residentWhenSettled = residentBytes();
            heldWhenSettled = heldBytes();
        }
    }
    const long growth = heldBytes() - heldWhenSettled;
    std::printf("resident memory after %d molecules: %ld kB; %+ld kB after %d; allocated %+ld bytes\n",
                settled, residentWhenSettled / 1024, (residentBytes() - residentWhenSettled) / 1024, count,
                growth);

    // The sanitizers hold freed memory back for a while; they find leaks themselves.
    if (!sanitized) {
        EXPECT_LT(growth, 256 << 10) << "a molecule leaves " << growth / (count - settled) << " bytes behind";
    }
    EXPECT_EQ(changes, 0) << "energies that differ from the first round through the suite; the first: "
                          << firstChange;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(energy), fresh) << last.molecule.name << ": " << energy;
}

TEST(ManyMolecules, AnEmptyDictionaryOfAMoleculeNeverAnswersFromTheProcessWideOne)
{
    const double stored = 7.5;
    add2propC("DIPOLE_MAG", 1, 1, 1, &stored, nullptr);
    ASSERT_EQ(propDGetDouble("DIPOLE_MAG", 1, 1, 0, nullptr), stored);
    {
        Job job(fromSmiles("O"), "SOPT");
        EXPECT_EQ(propGetCount("DIPOLE_MAG", nullptr, nullptr, nullptr, getMMpropDict(job.get())), 0);
        EXPECT_EQ(propDGetDouble("DIPOLE_MAG", 1, 1, 0, getMMpropDict(job.get())), 0);
        double value = -1;
        EXPECT_NE(getMmProp(job.get(), "@PROP(DIPOLE_MAG)", nullptr, 0, &value), 0);
    }
    deleteDprop("DIPOLE_MAG", nullptr);
}

TEST(ManyMolecules, UnseededMoleculesGetSeedsOfTheirOwn)
{
    // Freed and made again at once, a molecule often takes the same address, within the same second.
    const CapturedOutput quiet;
    std::vector<std::uint32_t> seeds;
    for (int cycle = 0; cycle < 6; ++cycle) {
        Job job(fromSmiles("CCCC"), "SOPT NOSYMTRY");
        ASSERT_EQ(job->randomSeed, MmMolecule::unseeded);
        ASSERT_EQ(job.run(), 0);
        seeds.push_back(job->randomSeed);
    }
    std::ranges::sort(seeds);
    EXPECT_EQ(std::ranges::adjacent_find(seeds), seeds.end());
}

} // namespace
} // namespace zq::test
