/*
 * Fills an MmMolecule from the atom lines of a job's input, applies the freeze range and hands the
 * remaining input to readSections. An InputCursor runs through all the steps and carries the
 * current line, the numbering of lines and the link from line numbers to atoms. Line numbers and
 * atom indices differ as soon as a line is skipped, atoms move or points are added, so atomRemap
 * and atomRemapInverse have to be kept in step. The first failure ends the reading, but atoms read
 * so far still get labels.
 */
#include "mechanics3/jobfiles/atom_block.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/input_sections.hpp"
#include "mechanics3/jobfiles/line_text.hpp"
#include "mechanics3/molecule/atoms.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zq {
namespace {

// Marks the links between an atom and its added points in the bond table.
constexpr BondType lonePairLink{-100};

/// Towards the faces and the corners of a cube, 0.1 bohr from its centre.
constexpr std::array<Vec3, lonePairPointsPerAtom> lonePairOffsets = [] {
    // b is a divided by the square root of 3, so the corners (b, b, b) lie as far from the centre
    // as the faces: 3 * b^2 = a^2. Six faces and eight corners make 14 points.
    constexpr double a = 0.05291769999368131, b = 0.030552048336246397;
    return std::to_array<Vec3>({{a, 0, 0},
                                {-a, 0, 0},
                                {0, a, 0},
                                {0, -a, 0},
                                {0, 0, a},
                                {0, 0, -a},
                                {-b, -b, -b},
                                {b, b, -b},
                                {b, -b, b},
                                {-b, b, b},
                                {b, b, b},
                                {-b, -b, b},
                                {-b, b, -b},
                                {b, -b, -b}});
}();

/// Drops all that names an atom.
void forgetStructure(MmMolecule& m)
{
    // Charge and multiplicity are saved around reserveAtoms, so the values that the molecule came
    // with survive the reset.
    const std::tuple electrons(m.charge, m.multiplicity);
    reserveAtoms(m, m.maxAtoms);
    std::tie(m.charge, m.multiplicity) = electrons;
    m.cons.clear();
    m.noeList.clear();
    m.pins.clear();
    m.dyncons.clear();
    m.runThawSteps = 0;
    m.dynamics.initialVelocities.clear();
    m.folds = {};
    m.cfdCentres.reset();
    m.ffStale = true;
}

bool isLeftOut(const MmJobOpts& opts, int number)
{
    // Numbers count from 1 and both ends are kept: 3 to 5 leaves out 2 and 6. A first number below
    // 1 means no limit.
    return opts.useOnlyFirst >= 1 && (number < opts.useOnlyFirst || number > opts.useOnlyLast);
}

int takeElement(std::string_view& rest)
{
    // The element may be a number or a symbol: "6" and "6.0" both give 6, and a word is looked up.
    const auto number = takeReal(rest);
    return number ? integerPart(*number) : atomicNumberOf(takeWord(rest));
}

Status readAtomLine(InputCursor& in, std::string_view rest)
{
    // The atom is created before its line is parsed, so a bad line leaves a partly filled atom
    // behind; the failed status then stops the reading.
    const int atom = in.newAtom();
    if (atom == noAtom) {
        ZQ_printf("Error in input file.  Unexpected number of atoms (+%d,%d)\n", in.atomCount() + 1,
                  in.atomLimit());
        return Status::Failed;
    }
    MmMolecule& m = in.m;
    m.atomicNumbers[atom] = takeElement(rest);
    if (!acceptsElement(m.atomicNumbers[atom]))
        return Status::Failed;
    const auto position = takePoint(rest);
    if (!position)
        return incompleteAtomLine;
    m.xyz[atom] = *position;
    m.labels[atom] = takeLabel(rest);
    // Only a digit or a minus sign after the label starts a hint code. Other text is ignored and
    // the code stays as it was.
    if (rest = trimLeft(rest); !rest.empty() && (isDigit(rest.front()) || rest.front() == '-'))
        m.hintCodes[atom] = integerPart(leadingReal(rest).value_or(0));
    return Status::Ok;
}

Status readAtoms(InputCursor& in)
{
    Status status = Status::Ok;
    while (!failed(status) && in.nextInSection()) {
        const std::string_view text = trimLeft(in.line);
        // A # in the first column uses up a number without giving an atom, so later lines keep
        // their numbers. Outside a left-out range, a blank line or an indented # uses none.
        if (in.line.starts_with('#') || isLeftOut(in.m.jobOpts, in.lastNumber() + 1))
            in.skipNumber();
        else if (!text.empty() && !text.starts_with('#'))
            status = readAtomLine(in, text);
    }
    // Taken before any lone pair points are added, since those use up numbers too.
    in.atomBlockLines = in.lastNumber();
    return status;
}

/// Moves the last `count` atoms to stand right behind `atom`.
void bringBehind(Atoms& atoms, int atom, int count)
{
    // Moving the atoms in between to the end has the same effect as bringing the last ones
    // forward. With 24 atoms, atom 5 and a count of 14, atoms 6 to 9 go to 20 to 23 and the points
    // land on 6 to 19.
    const AtomRange overtaken{atom + 1, atoms.natoms() - count - 1};
    const auto moveEach = [&](auto&... perAtom) { (moveToEnd(std::span(perAtom), overtaken), ...); };
    moveEach(atoms.xyz, atoms.atomicNumbers, atoms.labels, atoms.hintCodes, atoms.movable,
             atoms.atomRemapInverse);
    // Atoms up to `atom` have not moved, so only later ones need their line entry renewed. Points
    // have no line and are passed over.
    for (int moved = atom + 1; moved < atoms.natoms(); ++moved)
        if (const int line = atoms.atomRemapInverse[moved]; line != noAtom)
            atoms.atomRemap[line] = moved;
}

/// The points use up line numbers, but no section can name them.
Status addLonePairPoints(InputCursor& in, int atom)
{
    MmMolecule& m = in.m;
    for (const Vec3 offset : lonePairOffsets) {
        const int point = in.newAtom();
        if (point == noAtom) {
            ZQ_printf("No room to add LonePairs\n");
            return Status::OutOfMemory;
        }
        m.xyz[point] = m.xyz[atom] + offset;
        m.movable[point] = frozenAtom;
        // Cuts the link in both directions, from the line number to the point and back.
        m.atomRemap.back() = m.atomRemapInverse[point] = noAtom;
    }
    // The move comes before the bonds, which store indices. Bonds made here for earlier atoms stay
    // valid, as their indices all lie below the atoms that move.
    bringBehind(m, atom, lonePairPointsPerAtom);
    for (int point = atom + 1; point <= atom + lonePairPointsPerAtom; ++point) {
        if (const Status status = m.bondTable.add(atom, point, lonePairLink); failed(status)) {
            ZQ_printf("Error adding bond for LP %d - %d (%d) [err=%d(a)]\n", toHostId(atom), toHostId(point),
                      code(lonePairLink), code(status));
            return status;
        }
    }
    return Status::Ok;
}

/// The FREEZE= range moves before any section is read, since sections store our own indices.
Status freezeAtoms(InputCursor& in)
{
    MmMolecule& m = in.m;
    if (m.jobOpts.freezeFirst < 1)
        return Status::Ok;
    if (m.messageLevel() >= developerMessageLevel)
        ZQ_printf("DEBUG: calling remapFrozenAts from load_atom_info\n");
    const AtomRange range = freezeRange(m.jobOpts, in.atomCount());
    if (in.isReordering()) {
        // When the order is given from outside, the atoms keep their places and are only marked as
        // frozen. Numbers that gave no atom are passed over.
        for (int line = range.first; line <= range.last; ++line)
            if (const int atom = in.atomAt(toHostId(line)); atom != noAtom)
                m.movable[atom] = frozenAtom;
        m.frozenAtomsMoved = true;
        return Status::Ok;
    }
    moveFrozenAtomsToEnd(m);
    Status status = Status::Ok;
    // The start is computed once, from the frozen atoms at the end, but the bound is read anew in
    // each round because added points raise it. Hydrogens get no points.
    for (int atom = m.natoms() - range.size(); !failed(status) && atom < m.natoms(); ++atom)
        if (m.jobOpts.addFrozenLonePairs && m.atomicNumbers[atom] > 1)
            status = addLonePairPoints(in, atom);
    return status;
}

} // namespace

Status load_atom_info(std::FILE* stream, int atomLimit, std::span<const int> order, MmMolecule& m)
{
    forgetStructure(m);
    InputCursor in(stream, m, atomLimit, order);
    Status status = readAtoms(in);
    if (!failed(status))
        status = freezeAtoms(in);
    in.numberBeforePoints = in.lastNumber();
    if (!failed(status))
        status = readSections(in);

    // Runs after the sections and also after a failure, and fills in only the labels that are
    // still empty.
    for (int atom = 0; atom < m.natoms(); ++atom)
        if (m.labels[atom].empty())
            m.labels[atom] = defaultLabel(m.atomicNumbers[atom], atom);
    return status;
}

} // namespace zq
