// The host's way to a molecule's property dictionary.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/properties.hpp"

#include <zqmin/molecule.h>
#include <zqmin/records/molecule.hpp>

#include <utility>

using namespace zq;

PropDict* getMMpropDict(MmMolecule* m)
{
    return m ? &m->propDict : nullptr;
}

int setMMpropDict(MmMolecule* m, PropDict* dict)
{
    return guarded(m, [&] {
        // The molecule's dictionary is a member, so moving it onto itself and then deleting it
        // must not happen.
        if (dict == &m->propDict)
            return;
        // Takes ownership: the contents move into the molecule and the handle left over is
        // released. Null leaves the molecule with an empty dictionary.
        m->propDict = dict ? std::move(*dict) : PropDict();
        deletePropDict(&dict);
    });
}

int initMMpropArc(MmMolecule* m, FILE* file, int* count, const char* endMarker)
{
    return guarded([&] {
        PropDict* read = nullptr;
        // Without a molecule the reader gets no handle, and the check for emptiness below turns to
        // the process-wide dictionary.
        const int status = initPropArc(file, m ? &read : nullptr, count, endMarker);
        if (m)
            setMMpropDict(m, read);
        // Lookups in an empty dictionary would go on to the process-wide one.
        if (PropDict& dict = m ? m->propDict : globalProperties(); dict.empty())
            storeScalar(dict, "MMCREATEDPROP:CACHE", 1.0);
        return status;
    });
}

int setMmProp(MmMolecule* m, const char* name, int rows, int cols, int propClass, const double* values,
              const void* texts)
{
    if (m && !name)
        return refuseCall("setMmProp", "no property name");
    if (m && (rows < 0 || cols < 0))
        return refuseCall("setMmProp", "a negative number of rows or columns");
    // Null without a molecule; the checks above are skipped in that case, and add2propCg receives
    // the address of a null handle.
    PropDict* handle = getMMpropDict(m);
    return guarded(m, [&] { add2propCg(name, rows, cols, propClass, values, texts, &handle); });
}
