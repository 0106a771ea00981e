// What a typer finds out about a molecule: all that the term builders need besides the parameter file.
#pragma once

#include <zqmin/records/bond_table.hpp>
#include <zqmin/records/rings.hpp>
#include <zqmin/records/type_props.hpp>

#include <string>
#include <vector>

namespace zq {

struct AtomTyping {
    std::vector<int> atomTypes;
    std::vector<TypeName> typeLabels;  ///< the name of the rule that typed each atom
    std::vector<double> formalCharges; ///< e; empty for a force field without them
    std::vector<double> kekuleCharges; ///< e, from valence alone; MMFF only (MM_KFORMAL_CHARGE)

    /// The host's bonds with what typing perceived: aromatic, bridging and eta bonds. Terms are built on
    /// these.
    BondTable bondTable;
    RingDS rings;

    TypeTable aProps;          ///< the parameter file's types, then this molecule's X types
    int xTypedAtomCount = 0;   ///< atoms that no rule fitted
    std::vector<int> xClasses; ///< by atom, for the X force field only

    std::string lineNotation; ///< of the last fragment, when SMIRC asked for it (SMILE_KO)

    const TypeProps& propsOf(int atom) const { return aProps[atomTypes[atom]]; }
};

} // namespace zq
