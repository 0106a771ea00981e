/*
 * Prints the text output of a conformer search: settings and torsion list at the start, then a
 * table with a line for each candidate shown, and progress summaries. initVerboseOutput() comes
 * first, because it fills the torsion table that the header and the lines walk through.
 * printOutLine() decides whether a header is due and then joins the energy, remark and torsion
 * fields. Header, candidate line and goal line are built separately, so their widths and the order
 * of their columns have to be changed together.
 */
#include "mechanics3/conformer/search_report.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zq {
namespace {

UnitFactors unitOf(const MmMolecule& m)
{
    return unitFactors(m.runFlags2.energyUnit());
}

bool isCis(const MmConstraint& doubleBond)
{
    // The goal is in degrees: 0 reads as cis, 180 as trans.
    return doubleBond.goal < 90;
}

bool isAmong(Verdict verdict, std::initializer_list<Verdict> verdicts)
{
    return std::ranges::find(verdicts, verdict) != verdicts.end();
}

// ---- Before the first candidate

void printSettings(const MmMolecule& m, int windowSize)
{
    const MoveLists& moves = moveListsOf(m);
    ZQ_printf("\n");
    ZQ_printf("   Energy Window     :%10.3g %s\n", m.search.energyWindow * unitOf(m).energy, unitOf(m).label);
    ZQ_printf("   Rotatable Bonds   : %5d\n", static_cast<int>(moves.rotatableBonds.size()));
    ZQ_printf("   Osowa Wag Atoms   : %5d\n", static_cast<int>(moves.ringFlips.size()));
    if (!moves.pyramidalFlips.empty())
        ZQ_printf("   Trigonal Pyramidal: %5d\n", static_cast<int>(moves.pyramidalFlips.size()));
    ZQ_printf("   Syst. Conformers  :%6.0f\n", getCycles(m, JobKind::Systematic));
    // A window size of 0 or less leaves out both lines.
    if (windowSize > 0) {
        ZQ_printf("   Max Steps         : %5d\n", m.search.maxExamined);
        ZQ_printf("   Local Window Size : %5d\n", windowSize);
    }
    ZQ_printf("\n");
}

void printOriginOfSelection(const MmMolecule& m)
{
    if (m.runFlags3.has(RunFlag3::FoldsConverted))
        ZQ_printf("Using rotatable bonds from user input\n");
    else if (m.search.ruleSet == RuleSet::NotChosen)
        ZQ_printf("Using rotatable bonds from default rule set.\n");
    else if (m.search.ruleSet == RuleSet::Normal10)
        ZQ_printf("Using rotatable bonds from rule normal set. \n");
    else if (m.search.ruleSet == RuleSet::Trim)
        ZQ_printf("Using rotatable bonds from rule trimmed set.\n");
    else
        ZQ_printf("Using rotatable bonds from rule set %d\n", static_cast<int>(m.search.ruleSet));
}

std::array<const char*, 4> namesOf(const MmMolecule& m, const std::array<int, 4>& atoms)
{
    std::array<const char*, 4> names{};
    // The pointers refer to the molecule's own labels and hold only while those are unchanged.
    std::ranges::transform(atoms, names.begin(), [&](int atom) { return m.labels[atom].c_str(); });
    return names;
}

void printColumns(const MmMolecule& m, const TorsionTable& table)
{
    // Indexed by the value of RingBondPlace, so the strings have to follow the order of that
    // enumeration.
    constexpr const char* brackets[] = {"      ", "  [   ", "  ... ", "    ] "};
    ZQ_printf("\n Bonds:\n");
    for (int number = 0; const TorsionColumn& column : table) {
        const auto [a, b, c, d] = namesOf(m, column.atoms);
        std::string line = brackets[static_cast<int>(column.position)];
        // Repeated columns get a dot and use up no number, so the numbers here agree with those
        // that numberColumns() puts in the header.
        line += column.isRepeated ? strprintf("%3s : ", "  .") : strprintf("%3d : ", ++number);
        // A bond is named by the two middle atoms of its torsion, a pyramid by the last two.
        line += column.isPyramid ? strprintf(" %4s : %4s ", c, d) : strprintf(" %4s - %4s ", b, c);
        line += column.fold != 0 ? strprintf(" %2d ", column.fold) : strprintf(" %2s ", " ");
        printText(line + (column.isPyramid ? " +-" : column.marks) + '\n');
    }
}

void printBondList(const MmMolecule& m, const TorsionTable& table)
{
    printColumns(m, table);
    const MoveLists& moves = moveListsOf(m);
    if (!moves.oopRS.empty())
        ZQ_printf("  Trigonal Biased Centers:\n");
    for (const MmConstraint& centre : moves.oopRS) {
        const auto [a, b, c, d] = namesOf(m, centre.atoms);
        ZQ_printf(" %4s ( %4s %4s %4s ) '%c'\n", c, a, b, d, centre.goal > 0 ? '+' : '-');
    }
    if (!moves.fixedDoubleBonds.empty() && !m.runFlags3.has(RunFlag3::IgnoreDoubleBonds)) {
        ZQ_printf("  Double Bonds not to be flipped:\n");
        for (const MmConstraint& bond : moves.fixedDoubleBonds) {
            const auto [a, b, c, d] = namesOf(m, bond.atoms);
            ZQ_printf(" %4s ( %4s %4s %4s %4s ) '%c'\n", d, a, b, c, d, isCis(bond) ? 'c' : 't');
        }
    }
    ZQ_printf("\n\n");
}

// ---- The header

struct Header {
    std::string top, middle, rule;
    bool isFull = false;

    void add(std::string_view toTop, std::string_view toMiddle, std::string_view toRule)
    {
        top += toTop;
        middle += toMiddle;
        rule += toRule;
    }

    // `number` has to be four characters wide to match the other two rows. The number that takes
    // the top row past the limit is still printed: at 268 characters one more makes 272, dots
    // follow, and later numbers are ignored.
    void addNumber(std::string_view number)
    {
        constexpr std::size_t widest = 270;
        if (isFull)
            return;
        add("    ", number, "----");
        isFull = top.size() > widest;
        if (isFull)
            add("...", "...", "...");
    }
};

bool headerIsDue(const Search& search, int candidate)
{
    // Before candidate 50 the header is printed once; from then on it comes back at 100, 200 and
    // so on. Candidates 50 to 99 never bring one.
    return candidate < 50 ? !search.headerDone : candidate % 100 == 0;
}

std::string countField(int count)
{
    // The three forms are eight characters wide for up to six digits, which drops one bracket and
    // then both: 250 gives "( 250)", 12000 gives "12000)" and 120000 stands bare.
    return strprintf(count < 9999 ? "(%4d)  " : count > 99998 ? "%6d  " : "%5d)  ", count);
}

std::string lowestEnergyField(double lowest, double factor)
{
    // With a factor of 1, -50 counts as 500 and keeps three decimals, while -500 counts as 5000
    // and gets two.
    const double size = lowest < 0 ? -10 * factor * lowest : lowest; // a sign takes the room of a digit
    return strprintf(size < 999     ? "(%8.3f) "
                     : size < 9999  ? "(%8.2f) "
                     : size < 99999 ? "(%9.2f)"
                                    : "%11.2g ",
                     lowest * factor);
}

void numberColumns(Header& header, const Search& search)
{
    // The title runs on above the first numbers, so from here the top row is longer than the other
    // two.
    header.add("       Conformation", "    ", "----");
    int number = 0;
    for (const TorsionColumn& column : search.table)
        if (!column.isRepeated)
            header.addNumber(strprintf(column.position == RingBondPlace::First  ? "[%2d "
                                       : column.position == RingBondPlace::Last ? "%3d]"
                                                                                : "%3d ",
                                       ++number));
    const MoveLists& moves = moveListsOf(search.m);
    // Numbering runs on from the bonds through the biased centres to the double bonds, the order
    // in which torsionFields() prints them. A bar marks the start of a group.
    for (std::size_t groupSize : {moves.oopRS.size(), moves.fixedDoubleBonds.size()})
        for (std::size_t member = 0; member < groupSize; ++member)
            header.addNumber(strprintf(member == 0 ? "|%2d " : "%3d ", ++number));
}

void printHeader(const Search& search, const CandidateLine& line)
{
    const MmMolecule& m = search.m;
    // A header for one of the first six candidates names the energy unit; later headers show the
    // lowest energy found so far in its place.
    const std::string energy = line.candidate < 6
                                   ? strprintf("%10s ", unitOf(m).label)
                                   : lowestEnergyField(search.list.minEnergy, unitOf(m).energy);
    Header header{" Conf     Energy   ", countField(m.search.maxExamined) + energy, "-------------------"};
    if (line.temperature > 0)
        header.add("  Temp.         ", "   (K)  Local%  ", "----------------");
    header.add("             ", "   Remark    ", "-------------");
    if (m.printLevel > 1)
        numberColumns(header, search);
    printText('\n' + header.top + '\n' + header.middle + '\n' + header.rule + '\n');
}

// ---- A candidate's line

std::string energyField(const MmMolecule& m, Verdict verdict)
{
    // storedZeroEnergy stands for a true zero, and failedEnergy for no energy at all, so neither
    // may be printed as a number.
    const double energy = m.finalEnergy == storedZeroEnergy ? 0.0 : m.finalEnergy * unitOf(m).energy;
    const bool hasEnergy = m.finalEnergy != failedEnergy;
    if (isAmong(verdict, {Verdict::NoMinimum, Verdict::Strained, Verdict::ChiralityChanged}))
        return m.printLevel < 2 || !hasEnergy ? strprintf(" %10s  ", "Rejected")
                                              : strprintf("%10.1f** ", energy);
    if (hasEnergy)
        return strprintf(energy > -99999.999 && energy < 999999.999 ? " %10.3f  " : "%12.3f ", energy);
    if (m.runFlags2.has(RunFlag2::AlignPharmacophore) || m.runFlags3.has(RunFlag3::PharmacophoreTest))
        return strprintf("%12.3f", 100 * m.pharmScore);
    return strprintf(" %10s  ", "Rejected!");
}

const char* remarkOn(const Search& search, const CandidateLine& line)
{
    switch (line.verdict) {
    case Verdict::SymmetricDuplicate:
        return "Duplicate";
    case Verdict::SameMinimum:
        return "Same Min.";
    case Verdict::NoMinimum:
        return "No Minima";
    case Verdict::DoubleBondFlipped:
        return "Broke Bond";
    case Verdict::AtomStrain:
        return "Atom Strain";
    case Verdict::RingStrain:
        return "Ring Strain";
    case Verdict::BondStrain:
        return "Bond Strain";
    case Verdict::Skipped:
        return "Skipped";
    case Verdict::Strained:
        return "Strained";
    case Verdict::ChiralityChanged:
        return search.m.printLevel < 2 ? "Chirality Different" : "Chiral Err";
    case Verdict::Duplicate:
        return "Prev. Min.";
    case Verdict::Kept:
        // The comparison includes equality because the list may already count this candidate as
        // its lowest. Candidate 0 gets no such remark, having nothing before it to beat.
        return line.candidate > 0 && search.list.minEnergy >= search.m.finalEnergy ? "!New Best!" : "";
    default:
        return "";
    }
}

std::string torsionFields(const Search& search)
{
    const MmMolecule& m = search.m;
    // Values are measured on the molecule's present geometry, not on the one the candidate started
    // from.
    std::string text = strprintf(" %5s", "");
    for (const TorsionColumn& column : search.table)
        if (!column.isRepeated)
            appendf(text, "%3s ", labelOf(column, m.xyz));
    for (const MmConstraint& centre : moveListsOf(m).oopRS)
        text += torsionOver(centre.atoms, m.xyz) > 0 ? "  + " : "  - ";
    for (const MmConstraint& bond : moveListsOf(m).fixedDoubleBonds)
        appendf(text, "%3s ", torName(torsionOver(bond.atoms, m.xyz)));
    return text;
}

/// Where a candidate that came to nothing had been aimed.
void printGoalLine(const Search& search, const CandidateLine& line)
{
    const MmMolecule& m = search.m;
    std::string text =
        strprintf(line.temperature > 0 ? "%35s %-10s %5s" : "%19s %-10s %5s", "...", "", "goal:");
    for (const TorsionColumn& column : search.table)
        if (const std::string_view goal = labelOf(column, line.before); !column.isRepeated)
            appendf(text, "%3s ", goal == labelOf(column, m.xyz) ? ". " : goal.data());
    for (const MmConstraint& centre : moveListsOf(m).oopRS)
        appendf(text, "%3s ", centre.goal > 0 ? "+*" : "-*");
    for (const MmConstraint& bond : moveListsOf(m).fixedDoubleBonds)
        appendf(text, "%3s ", isCis(bond) ? "c*" : "t*");
    printText(text + '\n');
}

int widthOf(int count)
{
    // Counts of one digit are taken as two wide, and those over six digits as six.
    return std::clamp(static_cast<int>(std::to_string(count).size()), 2, 6);
}

} // namespace

void createConfBondList(const MmMolecule& m, TorsionTable& table, bool print)
{
    // The table is filled even when nothing is printed, since the candidate lines depend on it.
    table = makeTorsionTable(m);
    if (print)
        printBondList(m, table);
}

void initVerboseOutput(Search& search, int windowSize)
{
    const MmMolecule& m = search.m;
    if (m.printLevel > 1)
        printSettings(m, windowSize);
    if (m.printLevel > 0)
        printOriginOfSelection(m);
    createConfBondList(m, search.table, m.printLevel > 1);
}

void printOutLine(Search& search, const CandidateLine& line)
{
    using enum Verdict;
    const MmMolecule& m = search.m;
    if (m.printLevel < 1)
        return;
    // Comes before the test for skipped candidates, so one that prints no line can still bring a
    // header.
    if (headerIsDue(search, line.candidate)) {
        printHeader(search, line);
        search.headerDone = true;
    }
    const bool detailed = m.printLevel > 1;
    if (line.verdict == Skipped && !detailed)
        return;

    // Candidates count from 0 and are printed from 1. Adding 1.0 works in floating point, so the
    // largest int is capped and does not overflow. Both formats are six characters wide.
    std::string text = strprintf(line.candidate < 99998 ? "%5d " : "%6d", cappedCount(line.candidate + 1.0));
    text += energyField(m, line.verdict);
    if (line.temperature > 0)
        appendf(text, "%6.0f  %6.2f%c ", line.temperature, line.localAcceptance, line.accepted ? '*' : ' ');
    appendf(text, "%-11s", remarkOn(search, line));
    // Gives the energy reached, in the chosen unit, of a candidate that did not settle into a
    // minimum.
    if (line.verdict == NoMinimum && m.finalEnergy != failedEnergy)
        appendf(text, " [E~<=%.1f ]", m.finalEnergy * unitOf(m).energy);
    if (detailed)
        text += torsionFields(search);
    if (line.score)
        appendf(text, "%5.3f", *line.score);
    printText(text + '\n');

    // Without a starting geometry there is no goal to compare with.
    if (detailed && !line.before.empty() &&
        isAmong(line.verdict, {SameMinimum, NoMinimum, DoubleBondFlipped, Strained, Duplicate}))
        printGoalLine(search, line);
}

void printOutSysSummary(const MmMolecule& m, int done, int tried, int accepted)
{
    // Expects maxExamined to be above zero, as planSearch() leaves it for a search.
    ZQ_printf(" %5.1f%% completed. %d of %d conformers accepted", 100.0 * done / m.search.maxExamined,
              accepted, tried);
    // Blanks make up for short counts: 12 accepted of 120 tried leaves 10 - 2 - 3 = 5. Two counts
    // of six digits would give -2, which printf takes as a left-aligned field of two blanks, so
    // the width is held at 0.
    ZQ_printf("%*s\n", std::max(10 - widthOf(accepted) - widthOf(tried), 0), "");
}

} // namespace zq
