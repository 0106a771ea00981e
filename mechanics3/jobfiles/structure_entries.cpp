// Reading a molecule's atom block and completing its structure, by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/jobfiles/atom_block.hpp"
#include "mechanics3/jobfiles/implied_ligand_points.hpp"

#include <zqmin/engine_steps.h>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>

int load_atom_info(FILE* stream, int atomLimit, const int* order, MmMolecule* m)
{
    if (!stream || !m)
        return zq::code(zq::Status::Failed);
    // Also keeps a negative limit from turning into a huge size in the cast below.
    if (atomLimit < 1) {
        ZQ_printf("ERROR: load_atom_info: an atom limit of %d leaves no room for an atom\n", atomLimit);
        return zq::code(zq::Status::Failed);
    }
    // The host's order array is read no further than this: a limit of 500 with room for 200 atoms
    // gives 200 entries.
    const std::size_t entries = static_cast<std::size_t>(std::min(atomLimit, m->maxAtoms));
    // An empty span tells the reader that no order was given.
    const std::span<const int> places = order ? std::span<const int>(order, entries) : std::span<const int>();
    return zq::guarded([&] { return zq::load_atom_info(stream, atomLimit, places, *m); });
}

int addFakeLigandPts(int atomLimit, MmMolecule* m)
{
    // The molecule is dereferenced only inside the guarded call.
    return zq::guarded(m, [&] { return zq::addFakeLigandPts(atomLimit, *m); });
}
