// The host's way to a molecule's property dictionary. A host's dictionary is a handle that comes and goes
// with its entries, while the molecule holds its own by value; so entries are moved from one to the other.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/properties.hpp"

#include <zqmin/molecule.h>
#include <zqmin/records/molecule.hpp>

#include <utility>

using namespace zq;

namespace {

struct OwnedHandle {
    PropDict* dict = nullptr;
    ~OwnedHandle() { deletePropDict(&dict); }
};

} // namespace

const PropDict* getMMpropDict(const MmMolecule* m)
{
    return m ? &m->propDict : nullptr;
}

int setMMpropDict(MmMolecule* m, PropDict* dict)
{
    return guarded(m, [&] {
        if (dict == &m->propDict || dict == &globalProperties()) {
            m->propDict = *dict;
        } else {
            const OwnedHandle given{dict};
            m->propDict = dict ? std::move(*dict) : PropDict();
        }
    });
}

int initMMpropArc(MmMolecule* m, FILE* file, int* count, const char* endMarker)
{
    return guarded([&] {
        PropDict* read = nullptr;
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
    return guarded(m, [&] {
        OwnedHandle added;
        add2propCg(name, rows, cols, propClass, values, texts, &added.dict);
        if (!added.dict)
            return Status::Failed;
        storeEntry(m->propDict, std::move(added.dict->entries.front()));
        return Status::Ok;
    });
}
