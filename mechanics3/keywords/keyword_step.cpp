/*
 * Applies keyword text to a molecule and checks the molecule before a run, for C++ callers and
 * through two exported wrappers. Text goes to the parser first, and the cycle limit is settled
 * afterwards from the count that the parse left behind. Both the parse and the check run inside
 * `markingChanges`, which compares the inputs of the force field before and after. Applying
 * keywords clears `checkedByHost`, and the exported check sets it again from its own result.
 */
#include "mechanics3/keywords/keyword_step.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_parser.hpp"
#include "mechanics3/keywords/sanity.hpp"
#include "mechanics3/molecule/rebuild_inputs.hpp"

#include <zqmin/molecule.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace zq {
namespace {

// Counts the requests of all molecules in the process, and is atomic because threads may apply
// keywords at the same time.
constinit std::atomic<int> debugNoiseCount{0};

bool asksForDebugNoise(std::string_view text)
{
    constexpr std::string_view request = "PRIVATEIO";
    if (!contains(text, request)) // most texts, which need no look at each word
        return false;
    // The request must begin a word: "XPRIVATEIO" passes the search above but is turned down here.
    for (std::string_view word = takeWord(text); !word.empty(); word = takeWord(text))
        if (word.starts_with(request))
            return true;
    return false;
}

void startDebugNoise(MmMolecule& m, std::string_view text)
{
    const int count = ++debugNoiseCount;
    if (m.serial != 0)
        ZQ_printf("\n\n\n+++++++++++++++++++++++++++++++++++++++++++++++\n");
    ZQ_printf("DEBUG: turning on debugging noise!! (%d %d)\n", count, m.serial);
    // This calls `applyKeywords` again from within itself. The fixed text holds no request for
    // noise, so the nesting ends there. It runs before the caller's text is parsed, and is left
    // out if that text sets its own level.
    if (m.messageLevel() == 0 && !contains(text, "PRINTLEV="))
        ignoreStatus(applyKeywords(m, "PRINTLEV=2 "), "a fixed word the parse knows");
}

/// The builder sends a bare "PRINT=n" before the atoms; interactive dynamics keeps its own interval.
bool isBuildersPrintInterval(const MmMolecule& m, std::string_view text)
{
    // `takePrefix` shortens the local view, so the size test sees only what follows the "=":
    // "PRINT=5" is ignored, while "PRINT=10" is applied.
    return m.runFlags.has(RunFlag::Interactive) && m.runFlags2.has(RunFlag2::Dynamics) && m.natoms() == 0 &&
           takePrefix(text, "PRINT=") && text.size() == 1 && isDigit(text.front());
}

bool hasUsableAtomCount(const MmMolecule& m)
{
    if (m.natoms() > m.maxAtoms && m.messageLevel() > 0)
        ZQ_printf("Too many atoms %d > %d.  Badly formed input.\n", m.natoms(), m.maxAtoms);
    if (m.natoms() < 1 && m.messageLevel() > 0)
        ZQ_printf("No atoms found.  natoms = %d of %d\n", m.natoms(), m.maxAtoms);
    return m.natoms() >= 1 && m.natoms() <= m.maxAtoms;
}

/// Runs `change`, and marks the force field stale if it changed what the field is built from. A field that
/// is stale already needs no comparison.
template <class Change>
Status markingChanges(MmMolecule& m, Change change)
{
    if (m.ffStale)
        return change();
    // The inputs must be captured before `change` runs. They are compared even if it fails, since
    // a parse that stops at a bad word has already applied the words before it.
    const RebuildInputs before(m);
    const Status status = change();
    before.markIfChanged(m);
    return status;
}

} // namespace

int defaultCycleLimit(const MmMolecule& m)
{
    constexpr long long cyclesPerAtom = 12, interactiveFactor = 3;
    const auto n = static_cast<float>(m.maxAtoms);
    long long cycles = m.jobOpts.optCycles;
    // For 10 atoms and no cycles set, 0 is below 120, so the limit is 120 + 100 = 220, or 660 if
    // interactive. A setting of 500 is kept as it is.
    if (cycles < cyclesPerAtom * m.maxAtoms)
        cycles = cyclesPerAtom * m.maxAtoms + static_cast<long long>(n * n);
    if (m.runFlags.has(RunFlag::Interactive))
        cycles *= interactiveFactor;
    return static_cast<int>(std::min<long long>(cycles, std::numeric_limits<int>::max()));
}

Status applyKeywords(MmMolecule& m, std::string_view text)
{
    if (text.empty() || isBuildersPrintInterval(m, text))
        return Status::Ok;
    if (asksForDebugNoise(text))
        startDebugNoise(m, text);

    int cycles = 0;
    ++m.keyTextCount;
    m.checkedByHost = false;
    const Status status = markingChanges(m, [&] { return parseKeywords(m, text, cycles); });

    // Zero means that the text gave no count, so an earlier limit stays, and the default fills in
    // only where there is none yet.
    if (cycles != 0)
        m.maxCycles = cycles;
    else if (m.maxCycles < 1 && m.maxAtoms != 0)
        m.maxCycles = defaultCycleLimit(m);
    return status;
}

Status checkMolecule(MmMolecule& m)
{
    if (!hasUsableAtomCount(m))
        return Status::Failed;
    // The exchange clears the stored error, so the next call goes on to the real check.
    if (failed(m.createStatus))
        return std::exchange(m.createStatus, Status::Ok);

    return markingChanges(m, [&] { return mmSanityCheck(m); });
}

} // namespace zq

int setMmKeys(MmMolecule* m, const char* keywords)
{
    return zq::guarded(m, [&] { return zq::applyKeywords(*m, zq::textOf(keywords)); });
}

int checkMmSanity(MmMolecule* m)
{
    return zq::guarded(m, [&] {
        const zq::Status status = zq::checkMolecule(*m);
        m->checkedByHost = !zq::failed(status);
        return status;
    });
}
