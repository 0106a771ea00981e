/*
 * Reads the file line by line and keeps the two-way map between line numbers and atoms as atoms
 * are made.
 */
#include "mechanics3/jobfiles/input_cursor.hpp"

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/text.hpp"

#include <algorithm>

namespace zq {

InputCursor::InputCursor(std::FILE* input, MmMolecule& molecule, int atomLimit, std::span<const int> order)
    : stream(input), m(molecule), atomLimit_(std::min(atomLimit, molecule.maxAtoms)), order_(order)
{
}

bool InputCursor::nextLine()
{
    if (!readLine(stream, line))
        return false;
    // readLine is given the line to fill, and the break is put back so that `line` always ends
    // with one.
    line += '\n';
    return true;
}

bool InputCursor::nextInSection()
{
    return nextLine() && !startsWithIgnoreCase(line, "END");
}

int InputCursor::newAtom()
{
    const int atom = atomsMade_ < std::ssize(order_) ? order_[atomsMade_] : atomsMade_;
    if (atomsMade_ >= atomLimit_ || atom < 0 || atom >= atomLimit_)
        return noAtom;
    ++atomsMade_;
    // An order may name a later atom first; the places skipped hold noAtom until their turn.
    m.resizeAtoms(std::max(m.natoms(), atom + 1));
    m.atomRemapInverse.resize(m.natoms(), noAtom);
    // Stored before the push below, so it is the line number less one.
    m.atomRemapInverse[atom] = lastNumber();
    m.atomRemap.push_back(atom);
    m.hintCodes[atom] = 0;
    return atom;
}

int InputCursor::resolved(int number) const
{
    if (number >= 0)
        return number;
    // With 10 numbers before the points, -2 gives 12. One too far below zero gives 0, for which
    // atomAt answers noAtom.
    return number >= -lastNumber() ? numberBeforePoints - number : 0;
}

} // namespace zq
