// The sections that complete a molecule's structure.

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "mechanics3/jobfiles/input_sections.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/bonds.hpp"
#include "mechanics3/molecule/hints.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
namespace {

constexpr std::size_t integersPerLine = 20;

struct BondLine {
    int a, b, type;
};

// Gives nothing for a line with fewer than three integers; the callers pass over such lines
// without an error.
std::optional<BondLine> parseBond(std::string_view text)
{
    const std::vector<int> values = takeIntegers(text, 3);
    return values.size() == 3 ? std::optional(BondLine{values[0], values[1], values[2]}) : std::nullopt;
}

// The upper bound is the last number in use, ligand points included, so a bond may name a point
// that was made earlier in the file.
Status addBondLine(InputCursor& in, BondLine bond)
{
    if (std::max(bond.a, bond.b) > in.lastNumber())
        return badBondAtoms;
    return addHostBond(in.m, fromHostId(bond.a), fromHostId(bond.b), BondType{bond.type});
}

Status addBondOrComplain(InputCursor& in, BondLine bond)
{
    const Status status = addBondLine(in, bond);
    if (failed(status))
        ZQ_printf("Error adding bond\n");
    return status;
}

/// Any one character may follow a number, so commas serve too. A 0 ends the list.
std::vector<int> parseAtomList(const InputCursor& in, std::string_view text)
{
    std::vector<int> numbers;
    // Text that is not a number counts as 0 and ends the list as well. "3,4,0,9" gives 3 and 4;
    // the 9 is never reached.
    while (const int number = takeInt(text).value_or(0)) {
        numbers.push_back(in.resolved(number));
        // The test for empty text is needed because removing a character from an empty view is
        // undefined.
        text.remove_prefix(text.empty() ? 0 : 1);
    }
    return numbers;
}

// Moves past the word only when it is found, so the caller can try another word on the same text.
bool takeWordStart(std::string_view& rest, std::string_view word)
{
    const bool found = startsWithIgnoreCase(rest, word);
    rest.remove_prefix(found ? word.size() : 0);
    return found;
}

/// False if the section ends before every line of the atom block has its code.
bool readTypingCodes(InputCursor& in)
{
    for (int number = 1; number <= in.atomBlockLines;) {
        if (!in.nextInSection())
            return false;
        std::string_view rest = in.line;
        for (const int typingCode : takeIntegers(rest, integersPerLine)) {
            // `number` advances even where the line of the atom block has no atom, which keeps
            // codes and lines in step. Codes beyond the last line of the block are dropped.
            const int atom = number <= in.atomBlockLines ? in.atomAt(number++) : noAtom;
            // A negative code already present is kept; the file's code replaces only values from 0
            // up.
            if (atom != noAtom && in.m.hintCodes[atom] >= 0)
                in.m.hintCodes[atom] = typingCode;
        }
    }
    return true;
}

// Carries the current point from line to line. A POINT line makes a new point and may list members
// itself; later lines add members to the same point until the next POINT. Lines of members before
// the first POINT are ignored, as `pointNumber_` is still 0.
class LigandSection {
public:
    explicit LigandSection(InputCursor& in) : in_(in) {}

    Status readLine(std::string_view rest)
    {
        if (takeWordStart(rest, "BOND")) {
            // The label has to be taken off so that the three integers come first; it is not used.
            takeLabel(rest);
            const auto bond = parseBond(rest);
            return bond ? addBondOrComplain(in_, {in_.resolved(bond->a), in_.resolved(bond->b), bond->type})
                        : Status::Ok;
        }
        if (takeWordStart(rest, "POINT") && !startPoint(takeLabel(rest)))
            return Status::Failed;
        return pointNumber_ > 0 ? addMembers(rest) : Status::Ok;
    }

private:
    bool startPoint(std::string label)
    {
        const int point = in_.newAtom();
        if (point == noAtom) {
            ZQ_printf("No room to add ligand point\n");
            return false;
        }
        in_.m.labels[point] = label.empty() ? defaultLabel(0, point) : label;
        // Valid only after newAtom(), which makes the new point the last number in use.
        pointNumber_ = in_.lastNumber();
        // The sum and the count belong to one point, so both start afresh here.
        sum_ = {};
        memberCount_ = 0;
        return true;
    }

    Status addMembers(std::string_view list)
    {
        for (const int number : parseAtomList(in_, list)) {
            // The bond comes first: if it is refused, the member does not move the point and the
            // section fails.
            const Status status = addBondLine(in_, {pointNumber_, number, code(BondType::None)});
            if (failed(status)) {
                ZQ_printf("Internal Bonding error (%d)\n", code(status));
                return status;
            }
            if (const int member = in_.atomAt(number); member != noAtom) {
                sum_ += in_.m.xyz[member];
                // The point is moved to the mean of its members after each one, so it is right
                // whenever the list ends. Members at x = 0, 2 and 4 put it at 0, then 1, then 2.
                // Further lines continue the same mean.
                in_.m.xyz[in_.atomAt(pointNumber_)] = sum_ / ++memberCount_;
            }
        }
        return Status::Ok;
    }

    InputCursor& in_;
    int pointNumber_ = 0;
    Vec3 sum_;
    int memberCount_ = 0;
};

/// A line with the group's size, lines with its atoms, and one more line that means nothing.
std::vector<int> readGroupAtoms(InputCursor& in, bool isMolecule)
{
    std::vector<int> numbers;
    // A missing or unreadable size counts as 0: no atoms are read, but the line after it is still
    // consumed below.
    const int size = in.nextLine() ? leadingInt(in.line).value_or(0) : 0;
    while (std::ssize(numbers) < size && in.nextLine()) {
        std::string_view rest = in.line;
        // Never takes more than the group still lacks, so surplus numbers on the last line are
        // left out.
        const std::vector<int> values = takeIntegers(rest, std::min(integersPerLine, size - numbers.size()));
        if (values.empty())
            break;
        for (const int number : values) {
            // A gap is only reported; the number is still kept. The sum is made in long long so
            // that the largest int cannot overflow.
            if (isMolecule && !numbers.empty() && number != numbers.back() + 1LL) {
                ZQ_printf("Expect 1-0-0 groups to be continuous, %d %d\n", 1, number);
                ZQ_printf(" > %s\n\n", in.line.c_str());
            }
            numbers.push_back(number);
        }
    }
    in.nextLine();
    return numbers;
}

/// The next line of a cell; nothing when the section has ended, in good order or not.
std::optional<Vec3> readCellLine(InputCursor& in)
{
    if (!in.nextInSection())
        return std::nullopt;
    std::string_view rest = in.line;
    const auto vector = takePoint(rest);
    if (!vector)
        ZQ_printf(" badly formed line in UNITCELL section '%s'", in.line.c_str());
    return vector;
}

} // namespace

// Takes one code for each line of the atom block first, and treats the remaining lines as bonds. A
// section that ends among the codes is accepted and simply has no bonds.
Status readCodesAndBonds(InputCursor& in)
{
    if (!readTypingCodes(in))
        return Status::Ok;
    while (in.nextInSection()) {
        const auto bond = parseBond(in.line);
        if (const Status status = bond ? addBondLine(in, *bond) : Status::Ok; failed(status)) {
            // Reading `bond` is valid here, because a line without a bond gives Ok and never gets
            // this far.
            ZQ_printf("Error adding bond between atoms %d - %d (%d) [err=%d(b)]\n", bond->a, bond->b,
                      bond->type, code(status));
            return status;
        }
    }
    return Status::Ok;
}

Status readAtomHints(InputCursor& in)
{
    while (in.nextInSection()) {
        std::string_view rest = in.line;
        // Lines that begin with another word are passed over, as are hints without quoted text or
        // without a known atom.
        if (!equalsIgnoreCase(takeWord(rest), "ATOMHINT"))
            continue;
        const int atom = in.atomAt(takeInt(rest).value_or(0));
        if (const auto text = takeQuotedWord(rest); text && atom != noAtom)
            addHint(atom, *text, in.m);
    }
    return Status::Ok;
}

Status readBonds(InputCursor& in)
{
    Status status = Status::Ok;
    while (!failed(status) && in.nextInSection())
        if (const auto bond = parseBond(in.line))
            status = addBondOrComplain(in, *bond);
    return status;
}

Status readLigandPoints(InputCursor& in)
{
    LigandSection section(in);
    Status status = Status::Ok;
    while (!failed(status) && in.nextInSection())
        status = section.readLine(trimLeft(in.line));
    return status;
}

Status readLabels(InputCursor& in)
{
    // Line n belongs to atom number n, so the number advances even when nothing is stored. A label
    // that is already set wins over the file's.
    for (int number = 1; in.nextInSection(); ++number) {
        std::string_view rest = in.line;
        if (const int atom = in.atomAt(number); atom != noAtom && in.m.labels[atom].empty())
            in.m.labels[atom] = takeLabel(rest);
    }
    cleanHints(in.m);
    return Status::Ok;
}

Status readVelocities(InputCursor& in)
{
    std::vector<Vec3>& velocities = in.m.dynamics.initialVelocities;
    // Atoms without a line of their own keep a zero velocity. The list is sized by atoms, while
    // the lines below are counted by file numbers.
    velocities.assign(in.m.natoms(), {});
    // The number is tested before the next line is fetched, so no line is consumed once all the
    // numbers have been served.
    for (int number = 1; number <= in.lastNumber() && in.nextInSection(); ++number) {
        std::string_view rest = in.line;
        const auto velocity = takePoint(rest);
        if (!velocity) {
            ZQ_printf(" Bad Velocity line \n>> %s\n", in.line.c_str());
            return Status::Failed;
        }
        if (const int atom = in.atomAt(number); atom != noAtom)
            velocities[atom] = *velocity;
    }
    return Status::Ok;
}

Status readFrozenAtoms(InputCursor& in)
{
    while (in.nextInSection()) {
        std::string_view rest = in.line;
        // A zero, a negative number or other text ends the line's list; the section goes on with
        // the next line.
        for (int number; (number = takeInt(rest).value_or(0)) > 0;)
            if (const int atom = in.atomAt(number); atom != noAtom)
                in.m.movable[atom] = frozenAtom;
    }
    return Status::Ok;
}

// Replaces any earlier groups. Only groups headed "1 0 0" are stored, but the others must be read
// through as well, or their atom lines would be taken for headers.
Status readMoleculeGroups(InputCursor& in)
{
    const std::vector moleculeHeader{1, 0, 0};
    std::vector<AtomRange>& groups = in.m.molGroups;
    groups.clear();
    while (in.nextInSection()) {
        std::string_view header = in.line;
        const bool isMolecule = takeIntegers(header, moleculeHeader.size()) == moleculeHeader;
        const std::vector<int> numbers = readGroupAtoms(in, isMolecule);
        if (!isMolecule || numbers.empty())
            continue;
        // Only the first and last numbers count. A group listing 5 to 9 becomes the range between
        // those two atoms, whatever stands between them; readGroupAtoms has reported any gaps.
        const AtomRange range{in.atomAt(numbers.front()), in.atomAt(numbers.back())};
        if (range.first != noAtom && range.size() > 0 && std::ssize(groups) < in.m.maxAtoms)
            groups.push_back(range);
    }
    return Status::Ok;
}

Status readRigidGroups(InputCursor& in)
{
    // Starts one below the first rigid group because the counter is raised before use. `group`
    // outlives the line, so atoms on later lines join the last named group, and atoms before any
    // name are set free.
    int group = freeAtom, lastRigidGroup = firstRigidGroup - 1;
    while (in.nextInSection()) {
        std::string_view rest = trimLeft(in.line);
        // "A", "FROZEN", "B" give the first rigid group, the frozen mark, and the second rigid
        // group: FROZEN uses up no number. The name is compared with its case. An empty name
        // leaves the group as it was.
        if (const std::string name = rest.starts_with('"') ? takeLabel(rest) : ""; !name.empty())
            group = name == "FROZEN" ? frozenAtom : ++lastRigidGroup;
        for (const int number : parseAtomList(in, rest))
            if (const int atom = in.atomAt(number); atom != noAtom)
                in.m.movable[atom] = group;
    }
    return Status::Ok;
}

// The origin line is read only to get past it; its values are not kept. The three edges that
// follow have the same form as in a BOUNDARY section.
Status readUnitCell(InputCursor& in)
{
    const bool hasOrigin = readCellLine(in).has_value();
    return hasOrigin ? readBoundary(in) : Status::Ok;
}

Status readBoundary(InputCursor& in)
{
    for (int axis = 0; axis < 3; ++axis) {
        const auto edge = readCellLine(in);
        // The section's end and a malformed line both stop here without failing; edges already
        // stored remain.
        if (!edge)
            return Status::Ok;
        // An edge may have only the component of its own axis. For axis 1 components 2 and 0 are
        // tested, so "0 30 0" sets the second edge to 30, and "1 30 0" is refused.
        if ((*edge)[(axis + 1) % 3] != 0 || (*edge)[(axis + 2) % 3] != 0) {
            ZQ_printf(" Only orthogonal unit cells implemented (%d)\n", axis + 1);
            return Status::Failed;
        }
        in.m.boxEdges[axis] = (*edge)[axis];
    }
    // Moves from the third edge to the closing line.
    in.nextLine();
    return Status::Ok;
}

} // namespace zq
