/*
 * Takes a candidate through a row of tests and stores it in the list if none of them turns it
 * away. updateMolList checks the energy window, lets a new lowest energy move that window, looks
 * for a slot with the same shape and then adds the candidate. The order matters: minEnergy is
 * already lowered when foldIntoKnown puts a better energy into an old slot. Between calls,
 * OfferHistory carries the counted symmetric copies and the time of the last write.
 */
#include "mechanics3/conformer/offer.hpp"

#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/conformer/duplicates.hpp"
#include "mechanics3/conformer/pruning.hpp"

#include <zqmin/runtime/system.h>

#include <algorithm>
#include <span>
#include <utility>

namespace zq {
namespace {

/// The lowest of only a few conformers says little, so their window is wider.
bool isOutsideWindow(const MmMolecule& m, const MolList& list)
{
    constexpr int fewConformers = 5;
    const double window = m.search.energyWindow * (list.count() < fewConformers ? 1.5 : 1.0);
    return list.count() > 0 && m.finalEnergy > list.minEnergy + window;
}

/// Moves the window down to a new lowest energy. Answers the number of slots that it did not free.
int lowerWindow(const MmMolecule& m, MolList& list)
{
    list.minEnergy = m.finalEnergy;
    int untouched = list.count();
    for (Conformer& slot : list.slots)
        if (slot.occupied() && slot.energy > list.minEnergy + m.search.energyWindow) {
            slot.vacate();
            --untouched;
        }
    return untouched;
}

// An entry of `known` spares the isDup call, but it must match the slot's energy and coordinates
// exactly, because the slot may have changed since the entry was made.
Likeness likenessTo(MmMolecule& m, const Conformer& slot, std::span<const KnownLikeness> known = {})
{
    if (!slot.occupied())
        return Likeness::Distinct;
    for (const KnownLikeness& k : known)
        if (k.energy == slot.energy && k.xyz == slot.xyz)
            return k.likeness;
    return isDup(m, m.xyz, slot.xyz, m.finalEnergy, slot.energy);
}

Verdict keepTheLower(const MmMolecule& m, Conformer& slot)
{
    if (slot.energy > m.finalEnergy) {
        slot.energy = m.finalEnergy;
        slot.xyz = m.xyz;
    }
    return Verdict::Duplicate;
}

// A copy that is already in `counted` must not raise degenCount again, since that number
// multiplies the slot's Boltzmann weight.
Verdict countSymmetricCopy(MmMolecule& m, Conformer& slot, MolList& counted,
                           std::span<const KnownLikeness> known)
{
    for (const Conformer& copy : counted.slots)
        if (const Likeness likeness = likenessTo(m, copy, known);
            likeness == Likeness::Exact || likeness == Likeness::Near)
            return Verdict::Duplicate;
    ++slot.info.degenCount;
    add2mlList(m, counted, nullptr);
    return Verdict::SymmetricDuplicate;
}

/// Nothing if the conformer is a new one.
std::optional<Verdict> foldIntoKnown(MmMolecule& m, MolList& list, MolList& counted, const XtraMolInfo& info,
                                     std::span<const KnownLikeness> known)
{
    for (Conformer& slot : list.slots) {
        const Likeness likeness = likenessTo(m, slot, known);
        if (likeness == Likeness::Distinct)
            continue;
        if (likeness != Likeness::Symmetric ||
            (!info.torLabel.empty() && info.torLabel == slot.info.torLabel))
            return keepTheLower(m, slot);
        // With KeepDegenerate set, a symmetric copy does not end the loop: a later slot may still
        // match it more closely, and if none does, it joins the list as a conformer of its own.
        if (!m.runFlags3.has(RunFlag3::KeepDegenerate))
            return countSymmetricCopy(m, slot, counted, known);
    }
    return std::nullopt;
}

long long pruningThreshold(const MmMolecule& m)
{
    // Held as long long so that the products do not overflow an int. With 100 kept and 1000
    // examined the threshold is min(250 + 400 + 2, 1000) = 652, or 1102 under KeepAll.
    const long long kept = m.search.maxKept, examined = m.search.maxExamined;
    return m.runFlags3.has(RunFlag3::KeepAll) ? kept + examined + 2
                                              : std::min(examined / 4 + 4 * kept + 2, 10 * kept);
}

void rewriteIfDue(MmMolecule& m, MolList& list, std::optional<double>& lastRewrite)
{
    const double interval = m.jobOpts.refreshTime;
    if (interval == 0 || !lastRewrite || cputime_() - *lastRewrite > interval) {
        rewriteList(m, list);
        lastRewrite = cputime_();
    }
}

} // namespace

Verdict updateMolList(MmMolecule& m, MolList& list, OfferHistory& history, const XtraMolInfo& info)
{
    // Emptied before the first return, so that a rejected candidate's comparisons cannot be used
    // for the next one.
    const std::vector<KnownLikeness> compared = std::exchange(history.known, {});
    if (isOutsideWindow(m, list))
        return Verdict::OutsideWindow;
    const int survivors = list.count() == 0 || m.finalEnergy < list.minEnergy ? lowerWindow(m, list) : 0;

    if (m.runFlags.has(RunFlag::Optimize))
        if (const std::optional<Verdict> known = foldIntoKnown(m, list, history.duplicates, info, compared))
            return *known;

    add2mlList(m, list, &info);
    if (survivors + 1 >= pruningThreshold(m))
        filterMolList(m, list, {PrunePass::Cluster});
    statMolList(m, list);
    if (!m.runFlags.has(RunFlag::Interactive))
        rewriteIfDue(m, list, history.lastRewrite);
    return Verdict::Kept;
}

} // namespace zq
