/*
 * Tells whether a job has changed the stereochemistry of a molecule, by comparing one integer code
 * per atom from before and after it. The codes are computed from a bond table that is frozen at
 * the first call, so both sides of a comparison rest on the same bonds and only the geometry can
 * make them differ. Each pair of codes is then sorted into a kind of change, which decides the
 * wording of the report. Only a change of chirality affects the answer; the other kinds are merely
 * printed.
 */
#include "mechanics3/host/isomer_check.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/typing/isomer_fingerprint.hpp"

#include <algorithm>
#include <initializer_list>

namespace zq {
namespace {

enum class Change { None, Chirality, PlanarFlip, Type };

// The order of the tests matters. From 14 to 11 is no change, since an atom without a side may
// settle on 10 or 11, but from 14 to 12 is a flip, as is 10 to 11. From 21 to 22 is a change of
// chirality, and 22 to 15 one of type.
Change changeOf(int before, int after)
{
    const auto isAmong = [](int code, std::initializer_list<int> codes) {
        return std::ranges::find(codes, code) != codes.end();
    };
    constexpr int firstPlanar = 10, lastPlanar = 13, undecidedPlanar = 14, pyramidal = 15;
    const bool hadNoSide = isAmong(before, {undecidedPlanar, pyramidal});
    if (after == before ||
        (hadNoSide && isAmong(after, {firstPlanar, firstPlanar + 1, undecidedPlanar, pyramidal})))
        return Change::None;
    // Equal codes have left above, so the new code alone decides here: 15 to 21 counts as
    // chirality too.
    if (isAmong(after, {21, 22, 30, 31})) // the two hands of a square and of a tetrahedral centre
        return Change::Chirality;
    return after >= firstPlanar && after <= lastPlanar ? Change::PlanarFlip : Change::Type;
}

void printChange(Change change, const char* label, int id, int before, int after)
{
    if (change == Change::Chirality)
        ZQ_printf("Atom %4s (%d) has changed chirality, [%d!=%d]\n", label, id, after, before);
    else if (change == Change::PlanarFlip)
        ZQ_printf("Planar Atom %4s (%d) has flipped (%d!=%d)\n", label, id, after, before);
    else if (change == Change::Type)
        ZQ_printf("Atom %4s (%d) has changed type (%d!=%d)\n", label, id, after, before);
}

void printCodes(const char* name, std::span<const int> codes)
{
    ZQ_printf("%4s : ", name);
    for (int code : codes)
        ZQ_printf(" %3d ", code);
    ZQ_printf("\n");
}

void printTable(std::span<const std::string> labels, std::span<const int> before, std::span<const int> after)
{
    constexpr std::size_t atomsPerBlock = 20;
    ZQ_printf("\n  Isomer fingerprint for molecule:\n");
    for (std::size_t first = 0; first < labels.size(); first += atomsPerBlock) {
        // The last block may be shorter: 45 atoms print as 20, 20 and 5.
        const std::size_t count = std::min(atomsPerBlock, labels.size() - first);
        ZQ_printf("%4s   ", "");
        for (const std::string& label : labels.subspan(first, count))
            ZQ_printf(" %4s", label.c_str());
        ZQ_printf("\n");
        printCodes("prev", before.subspan(first, count));
        printCodes("cur", after.subspan(first, count));
    }
    ZQ_printf("\n");
}

} // namespace

std::vector<int> takeFingerprint(MmMolecule& m)
{
    // Copied once and never renewed here, even if bondTable changes later.
    if (!m.bondTableCopy)
        m.bondTableCopy = m.bondTable;
    return isomerFingerprint(*m.bondTableCopy, m.atomicNumbers, m.xyz);
}

bool compareFingerprints(const MmMolecule& m, std::span<const int> before, std::span<const int> after)
{
    // Prints of different length are compared as far as the shorter one goes, which also keeps the
    // subspans in printTable() within both.
    const std::size_t count = std::min(before.size(), after.size());
    if (m.printLevel >= 3)
        printTable(std::span(m.labels).first(count), before, after);

    bool chiralityChanged = false;
    for (int atom = 0; atom < static_cast<int>(count); ++atom) {
        const Change change = changeOf(before[atom], after[atom]);
        // The loop goes on after the first hit, so that every changed atom is reported. At print
        // level 0 nothing is printed, but the answer is the same.
        chiralityChanged |= change == Change::Chirality;
        if (m.printLevel != 0)
            printChange(change, m.labels[atom].c_str(), toHostId(atom), before[atom], after[atom]);
    }
    return chiralityChanged;
}

} // namespace zq
