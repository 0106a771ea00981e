// Graph queries on a molecule by handle, for hosts.
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/molecule/graph_queries.hpp"

#include <zqmin/internals.h>
#include <zqmin/records/molecule.hpp>

int findRHSatoms(const MmMolecule* m, int kind, int a, int b, int c, int d, int* out)
{
    return zq::guarded(m, [&] { return zq::findRHSatoms(*m, kind, a, b, c, d, out); });
}

void getIdenticalAts(const MmMolecule* m, int atom, int* values, int* count)
{
    if (m)
        zq::getIdenticalAts(*m, atom, values, count);
}

int flagAll(const MmBondTable* table, int atom, int mark, int* marks)
{
    if (!table || !marks || !table->holds(atom))
        return zq::unmarked;
    return zq::guardedOr(zq::unmarked, [&] {
        return zq::flagAll(*table, atom, mark, {marks, static_cast<std::size_t>(table->maxAtoms())});
    });
}
