// Making a molecule and releasing it. It stands in malloc's memory, since a host may provide that itself.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "mechanics3/keywords/keyword_step.hpp"
#include "mechanics3/keywords/settings.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/spare_buffers.hpp"

#include <zqmin/molecule.h>
#include <zqmin/records/pair_list.hpp>
#include <zqmin/run.h>
#include <zqmin/runtime/startup.h>
#include <zqmin/runtime/system.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

namespace zq {
namespace {

constexpr std::string_view builtInKeywords = "DEFUNITS=KJ POSTSOLVENT=SM50R";
constexpr double interactiveRefreshSeconds = 0.25, batchRefreshSeconds = 300;

constinit std::atomic<int> moleculeCount{0};
constinit std::mutex threadTextLock;

/// The host's thread count applies to one molecule only.
void takeThreadText(MmMolecule& m)
{
    constexpr int longestText = 7;
    const std::lock_guard lock(threadTextLock);
    const std::string_view text = textOf(ZQ_BE_parinfo, longestText);
    if (text.empty() || text == "0")
        return;
    m.threadText = text;
    ZQ_BE_parinfo[0] = '\0';
}

std::string_view builderKeywords(std::string_view callersKeywords)
{
    // The caller's words are looked at first: reading the environment is the dearer test.
    const bool wanted = contains(callersKeywords, " BUILDER_PARENT ") && std::getenv("KORV_USER_OVERRIDE");
    return wanted ? textOf(std::getenv("KORV_USER_GUIMECHKEYS")) : "";
}

/// What the built-in keywords leave in a record that nothing else has set: its settings, and the log of the
/// words read.
struct BuiltInSettings {
    explicit BuiltInSettings(const MmMolecule& m)
        : settings(m), keywordLog(m.keywordLog), subJobKeys(m.subJobKeys), keywordLogCap(m.keywordLogCap),
          subJobKeysCap(m.subJobKeysCap), keyTextCount(m.keyTextCount)
    {
    }

    void copyTo(MmMolecule& m) const
    {
        static_cast<Settings&>(m) = settings;
        m.keywordLog = keywordLog;
        m.subJobKeys = subJobKeys;
        m.keywordLogCap = keywordLogCap;
        m.subJobKeysCap = subJobKeysCap;
        m.keyTextCount = keyTextCount;
        m.checkedByHost = false;
    }

    Settings settings;
    std::string keywordLog, subJobKeys;
    int keywordLogCap, subJobKeysCap, keyTextCount;
};

/// The built-in words always read the same on a fresh record, so the first molecule parses them and the
/// others copy what they left.
void applyBuiltInKeywords(MmMolecule& m)
{
    bool parsedHere = false;
    static const BuiltInSettings builtIn = [&] {
        ignoreStatus(applyKeywords(m, builtInKeywords), "fixed words the parse knows");
        parsedHere = true;
        return BuiltInSettings(m);
    }();
    if (!parsedHere)
        builtIn.copyTo(m);
}

Status readCreationKeywords(MmMolecule& m, std::string_view keywords)
{
    // A builder's own keywords come first and may change how the built-in ones read.
    const std::string_view builders = builderKeywords(keywords);
    if (builders.empty()) {
        applyBuiltInKeywords(m);
    } else {
        ignoreStatus(applyKeywords(m, builders), "the whole text is parsed and answered below");
        ignoreStatus(applyKeywords(m, builtInKeywords), "fixed words the parse knows");
    }
    const Status status = applyKeywords(m, keywords);
    if (m.timeLimitKind == TimeLimit::None)
        m.jobOpts.refreshTime =
            m.runFlags.has(RunFlag::Interactive) ? interactiveRefreshSeconds : batchRefreshSeconds;
    return status;
}

int capacityFor(const MmMolecule& m, int maxAtoms)
{
    if (m.runFlags2.addHydrogens() == 0 || maxAtoms < 0)
        return maxAtoms;
    const auto enlarged = [](int count) { return std::min(count, PairList::atomLimit) * 5 / 2; };
    return enlarged(enlarged(maxAtoms) + 11) + 10;
}

template <class Allocation>
bool succeeds(Allocation allocate)
{
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool provideForAtoms(MmMolecule& m, int capacity)
{
    // Beyond the most atoms that a molecule can number, the answer is the same as when memory runs out,
    // without asking the allocator for it first.
    const bool possible = capacity >= 0 && capacity <= capacityFor(m, PairList::atomLimit);
    if (possible && succeeds([&] { reserveAtoms(m, capacity); }))
        return true;
    ZQ_printf("Unable to allocate memory (1) (maxAtoms=%d)\n", capacity);
    return false;
}

/// Without room set aside, CONSTRAIN keeps holding: setMmCons makes room for the constraints that the host
/// adds later, and a run that has none drops the request in its sanity check.
bool provideForConstraints(MmMolecule& m, int maxCons)
{
    if (maxCons < 1)
        return true;
    if (!succeeds([&] { m.cons.reserve(maxCons); })) {
        ZQ_printf("Unable to allocate memory (constraints)\n");
        return false;
    }
    m.consCapacity = maxCons;
    return true;
}

Status setUp(MmMolecule& m, int maxAtoms, int maxCons, std::string_view keywords)
{
    init_FF(m);
    const Status status = readCreationKeywords(m, keywords);
    const bool provided = provideForAtoms(m, capacityFor(m, maxAtoms)) && provideForConstraints(m, maxCons);
    return provided ? status : Status::OutOfMemory;
}

void setUpAndReport(MmMolecule& m, int maxAtoms, int maxCons, const char* keywords, int* status)
{
    m.createStatus = Status{guarded([&] { return setUp(m, maxAtoms, maxCons, textOf(keywords)); })};
    if (status)
        *status = code(m.createStatus);
}

/// The memory of the last molecule that this thread freed, for the next that it makes: a molecule is too
/// large for the allocator's quick lists, and a host makes one after another.
class SpareMoleculeMemory {
public:
    SpareMoleculeMemory() = default;
    SpareMoleculeMemory(const SpareMoleculeMemory&) = delete;
    SpareMoleculeMemory& operator=(const SpareMoleculeMemory&) = delete;
    ~SpareMoleculeMemory()
    {
        std::free(memory);
        threadKeepsGone = true;
    }

    /// Null when there is none.
    static void* take() { return threadKeepsGone ? nullptr : std::exchange(spare().memory, nullptr); }

    /// Answers false, keeping nothing, when some is kept already or the thread's store is gone, as the
    /// process ends.
    static bool keep(void* released)
    {
        if (threadKeepsGone || spare().memory)
            return false;
        spare().memory = released;
        return true;
    }

private:
    static SpareMoleculeMemory& spare()
    {
        thread_local SpareMoleculeMemory kept;
        return kept;
    }

    void* memory = nullptr;
};

} // namespace
} // namespace zq

[[gnu::constructor]] void mechDllInit()
{
    initZQ2(0, nullptr);
}

MmMolecule* createMmMolecule(int maxAtoms, int maxCons, const char* keywords, int* status)
{
    void* memory = zq::SpareMoleculeMemory::take();
    if (!memory)
        memory = std::malloc(sizeof(MmMolecule));
    if (!memory)
        return nullptr;
    auto* m = new (memory) MmMolecule;
    m->serial = ++zq::moleculeCount;
    m->cpuAtCreation = cputime_();
    zq::takeThreadText(*m);
    zq::setUpAndReport(*m, maxAtoms, maxCons, keywords, status);
    return m;
}

void initMmMolecule(MmMolecule* memory, int maxAtoms, int maxCons, const char* keywords, int* status)
{
    if (memory)
        zq::setUpAndReport(*new (memory) MmMolecule, maxAtoms, maxCons, keywords, status);
    else if (status)
        *status = zq::code(zq::Status::Failed);
}

size_t sizeofMmMolecule()
{
    return sizeof(MmMolecule);
}

void freeMmMolecule(MmMolecule* m)
{
    if (!m)
        return;
    MM_destroy_shared(m);
    zq::forgetMolecule(*m);
    if (m->ff)
        zq::keepSpareBuffers(*m->ff);
    zq::keepSpareBuffers(*m);
    std::destroy_at(m);
    if (!zq::SpareMoleculeMemory::keep(m))
        std::free(m);
}
