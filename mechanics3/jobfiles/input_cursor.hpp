// The state that the atom block and the sections of one job input file share while it is being read.
// Sections name atoms by their line in the atom block, counted from 1; points that the file adds later take
// the numbers that follow.
#pragma once

#include <zqmin/records/molecule.hpp>

#include <cstdio>
#include <span>
#include <string>

namespace zq {

class InputCursor {
public:
    /// With an `order`, the k-th atom that the file makes becomes atom `order[k]`.
    InputCursor(std::FILE* input, MmMolecule& molecule, int atomLimit, std::span<const int> order);

    /// False at the end of the file.
    bool nextLine();
    /// False also at a closing line, which is consumed.
    bool nextInSection();

    /// Makes the next atom, a free dummy, under the next line number. noAtom when there is no room.
    int newAtom();
    /// Uses up a line number for a line without an atom.
    void skipNumber() { m.atomRemap.push_back(noAtom); }
    int lastNumber() const { return static_cast<int>(m.atomRemap.size()); }
    int atomCount() const { return atomsMade_; }
    int atomLimit() const { return atomLimit_; }
    bool isReordering() const { return !order_.empty(); }

    /// noAtom if the number is out of range or its line holds no atom.
    int atomAt(int number) const
    {
        return number >= 1 && number <= lastNumber() ? m.atomRemap[number - 1] : noAtom;
    }
    /// Where negative numbers are allowed, -k stands for the k-th ligand point.
    int resolved(int number) const;

    std::FILE* const stream;
    MmMolecule& m;
    std::string line;       ///< the present one, with its "\n"
    int atomBlockLines = 0; ///< atoms, comments and skipped atoms
    int numberBeforePoints = 0;

private:
    int atomLimit_;
    std::span<const int> order_;
    int atomsMade_ = 0;
};

} // namespace zq
