/*
 * Prints typing rules and type properties as text tables. dumpTypes and dumpXtypes are the two
 * full listings; both send their pattern tables through listRules, which reads marker rows as
 * layout and hands the real rules to printTM. One running number is passed by reference from table
 * to table, so the order of the calls decides which number a rule is shown with.
 */
#include "mechanics3/typing/rule_dumps.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/mmff_tables.hpp"

#include <algorithm>
#include <utility>

namespace zq {
namespace {

// The least number of cells printed for each bond kind, so that short groups still fill their
// columns. A group of the first kind with one neighbour takes four cells.
constexpr ByBondKind<int> fewestCells{{4, 2, 1, 1, 2}};
constexpr double unsetCharge = 990;

void listSmallTable(const char* heading, std::span<const TypePattern> rows, int& number)
{
    ZQ_printf("%s", heading);
    listRules(rows, number);
    ZQ_printf(".");
}

void listAromaticDescriptors(const MmffRules& rules, int& number)
{
    ZQ_printf("\nAromatic:\n");
    for (const AromaticDescriptor& d : rules.aromD)
        ZQ_printf("%3d) %-6s %3d %3d   (%-6s)   < %2d %2d %2d %2d %2d >\n", ++number, d.row.name.c_str(),
                  d.row.type, d.row.element, d.pattern.c_str(), d.element, d.ringSize,
                  static_cast<int>(d.position), d.cationRing, d.anionRing);
}

// Each type stands in the column of its last digit. A cell is 11 characters wide, as the format
// "%3d) %5s " makes it for names of up to five letters, and types without a name leave a gap that
// the next named one fills. If only 1 and 4 are named, type 1 is preceded by 11 blanks and type 4
// by 11 * (4 - 2) = 22.
void listTypeNames(const MmffRules& rules, const TypeTable& aProps)
{
    constexpr int columns = 10, cellWidth = 11;
    ZQ_printf("Type Names:(primary names, multiple other spellings exist)\n");
    int named = 0, cellsPrinted = 0;
    for (int type = 1; type <= aProps.lastType(); ++type) {
        const int column = type % columns;
        if (const TypeName name = getMMFFtypeName(type, rules, aProps); !name.empty() && name != "?") {
            ZQ_printf("%*s%3d) %5s ", cellWidth * (column - cellsPrinted), "", type, name.c_str());
            cellsPrinted = column + 1;
            ++named;
        }
        // A row in which no type was named prints no line at all.
        if (column == columns - 1 && cellsPrinted > 0) {
            ZQ_printf("\n");
            cellsPrinted = 0;
        }
    }
    ZQ_printf("..%d defined atom types.  (Not counting X-atom types)\n", named);
}

// The fields follow the column titles that dumpXtypes prints, so a change of order or width here
// needs the same change there.
void printProperties(int type, const TypeProps& p)
{
    ZQ_printf("  %3d  %3d %2d %1d %1d %1d %1d %1d %1d ", type, p.anum, p.crd, p.val, p.pilp, p.mltb, p.arom,
              p.lin, p.sbmb);
    if (p.chgMark == ChargeMark::Bridging)
        ZQ_printf(" %1d ", static_cast<int>(p.chgMark));
    else
        ZQ_printf("%s", p.chgMark == ChargeMark::Plus    ? " + "
                        : p.chgMark == ChargeMark::Minus ? " - "
                                                         : "   ");
    if (p.chrg == unsetCharge)
        ZQ_printf(" ");
    else
        ZQ_printf("%+6.3f", p.chrg);
    ZQ_printf("  %6.3f %6.3f %6.3f %6.3f %c ", p.alpha, p.vdwN, p.vdwA, p.vdwG, p.daMark);
    ZQ_printf(" %7.3f %7.3f  %2d", p.pbci, p.fcadj, p.xClass);
    const auto& level = p.defLevel;
    ZQ_printf(" %3d %3d %3d %3d %3d\n", level[0], level[1], level[2], level[3], level[4]);
}

} // namespace

void printTM(const TypePattern& row)
{
    ZQ_printf("%-6s %3d %3d %3d ", row.name.c_str(), row.type, row.element, row.bondCount);
    for (BondKind kind : bondKinds) {
        const NeighbourSpecs& group = row.groups[kind];
        ZQ_printf("%1d: ", group.count);
        for (int cell = 0; cell < std::clamp(group.count, fewestCells[kind], maxGroupSize); ++cell) {
            // Five blanks are as wide as a printed code, which keeps the later groups in line.
            if (group.codes[cell] == neighbour::endOfList)
                ZQ_printf("     ");
            else
                ZQ_printf("%4d ", group.codes[cell]);
        }
    }
    ZQ_printf("\n");
}

void listRules(std::span<const TypePattern> rows, int& number)
{
    // True while the dots of marker rows stand on an unfinished line. The next rule then starts
    // with a line break; after another rule it needs none, since printTM ends its own line.
    bool lineIsOpen = false;
    for (const TypePattern& row : rows) {
        if (row.element == marker::endOfTable)
            return;
        if (row.element <= marker::endOfPart1) {
            ZQ_printf("\n");
        } else if (row.isMarker()) {
            ZQ_printf(".");
            lineIsOpen = true;
        } else {
            ZQ_printf("%s%3d) ", lineIsOpen ? "\n" : "", ++number);
            printTM(row);
            lineIsOpen = false;
        }
    }
}

void dumpTypes(const MmffRules& rules, const TypeTable& aProps)
{
    using namespace mmff;
    const std::pair<const char*, Rules> smallTables[] = {
        {"\n st1    :\n", st1},     {"\n st2    :\n", st2},
        {"\n st3    :\n", st3},     {"\n st4    :\n", st4},
        {"\n st5    :\n", st5},     {"\n st6    :\n", st6},
        {"\n st7    :\n", st7},     {"\n st8    :\n", st8},
        {"\ncRings :\n", stCrings}, {"\nhTypes :\n", rules.hTypeMap.rows()},
        {"\nhoTypes:\n", hoTypeMap}};

    // Shared by all the tables below and the aromatic descriptors, so no number is given twice
    // within a listing.
    int number = 0;
    ZQ_printf("\n Rules used in typing merck atoms:\n");
    ZQ_printf("Generic:\n");
    listRules(rules.genTypeMap.rows(), number);
    ZQ_printf("\n");
    for (const auto& [heading, rows] : smallTables)
        listSmallTable(heading, rows, number);
    listAromaticDescriptors(rules, number);
    ZQ_printf("\n");
    listTypeNames(rules, aProps);
    ZQ_printf("\n");
}

void dumpXtypes(std::span<const TypePattern> xTypeMap, const TypeTable& aProps)
{
    if (xTypeMap.empty())
        return;
    int number = 0;
    ZQ_printf("\nDumping X-Types created:\n");
    listSmallTable(" ..Type Patterns\n", xTypeMap, number);
    ZQ_printf("\n");
    ZQ_printf(" ..Default Params\n");
    ZQ_printf("  PROP %29s VDW %28s PBCI %11sX DEF\n", " ", " ", " ");
    ZQ_printf(
        "* type anum c v p m a l s d   chrg   alpha   N-i    A-i    G-i  A/D   pbci   fcadj    x   1   2   3   4   5\n");
    // The X types are taken to be numbered in sequence from that of the first pattern, each being
    // its own first default level. The loop has no other end than the first entry that names a
    // different type there, so the entry after the last X type must do so.
    for (int type = xTypeMap.front().type; aProps[type].defLevel[0] == type; ++type)
        printProperties(type, aProps[type]);
    ZQ_printf("\n");
}

} // namespace zq
