// The property dictionary: every result of a job, kept under a name, in the order it was stored.
// ZQUtils/utils/properties.hpp fills and searches it; prop_archive.hpp there writes and reads its file.
#pragma once

#include <zqmin/records/flags.hpp>

#include <list>
#include <string>
#include <vector>

namespace zq {

/// What a property holds. The numbers are those that hosts pass and receive.
enum class PropClass : int {
    None = 0,
    Scalar = 1,
    PerAtom = 2,
    AtomPairs = 3, ///< sparse; the two atoms count among the columns but are not among the values
    Array = 4,
    ValueText = 5, ///< a text that the archive writes as a number, so that it reads back as a scalar
    Text = 6,
    PerAtomTexts = 7,
    TextArray = 8,
    AtomPairTexts = 9, ///< made only by the archive reader
    TaggedValues = 10, ///< one tag for each row of values
    TaggedTexts = 11,  ///< the first text of each row is its tag
    LegacyBlock = 20,  ///< a bare list of numbers in the archive
    Vibrations = 21,   ///< each row is a frequency and its mode vector, and has a symmetry label
};

enum class PropFlag {
    AtomPair = 0, ///< the rows begin with two atom numbers
    Tagged = 1,
    Static = 2, ///< outlives the clearing of a molecule's results
    Vibs = 3,
};
using PropFlags = Flags<PropFlag>;

} // namespace zq

struct PropEntry {
    std::string name; ///< at most 79 characters, no blanks; compared without regard to case
    zq::PropClass propClass = zq::PropClass::None;
    int rows = 0;
    int cols = 1;

    std::vector<double> values;     ///< row by row; a scalar is a single value
    std::vector<std::string> texts; ///< row by row; or the one text, or a tag or label for each row

    // The sparse structure of PropClass::AtomPairs. Atoms count from 0.
    int pairAtomCount = 0;
    std::vector<int> rowStarts;   ///< the first pair of each first atom, and at the end the pair count
    std::vector<int> pairColumns; ///< the second atom of each pair, ascending within one first atom

    bool byAtom = false; ///< the rows are the molecule's atoms
    zq::PropFlags flags;
    std::string attribute; ///< the name's other suffix words, joined by ":"
};

struct PropDict {
    std::list<PropEntry>
        entries; ///< a list, since hosts hold pointers into one entry while others come and go

    bool empty() const { return entries.empty(); }
    void clear() { entries.clear(); }
};

namespace zq {
using ::PropDict;
using ::PropEntry;
} // namespace zq
