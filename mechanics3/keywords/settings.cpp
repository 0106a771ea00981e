/*
 * Resets a molecule's record to its creation state and, under one lock, keeps track of a single
 * molecule whose energy unit serves the whole process.
 */
#include "mechanics3/keywords/settings.hpp"

#include "ZQUtils/utils/text.hpp"

#include <zqmin/keywords.h>

#include <mutex>

MmMolecule* MM_glbl_FF = nullptr;

namespace zq {
namespace {

constinit std::mutex firstMoleculeLock;

} // namespace

void init_FF(MmMolecule& m)
{
    // Each cast assigns only the base part, so the other members keep their contents unless they
    // are reset by name below.
    static_cast<Settings&>(m) = {};
    static_cast<Box&>(m) = {};
    static_cast<Checkpoints&>(m.sharedMem) = {};
    m.contacts = {};
    m.dynamics = {};
    m.maxConIter = 0;
    m.keyTextCount = 0;
    m.ffDisplayName.clear();
    m.hostTransform.rotation = Mat3::identity();
    m.charge = 0;
    m.multiplicity = 1;
    m.ffStale = true;

    const std::lock_guard lock(firstMoleculeLock);
    // Once forgetMolecule has cleared the pointer, the next molecule initialized takes the place.
    if (!MM_glbl_FF)
        MM_glbl_FF = &m;
}

void forgetMolecule(const MmMolecule& m)
{
    const std::lock_guard lock(firstMoleculeLock);
    if (MM_glbl_FF == &m)
        MM_glbl_FF = nullptr;
}

EnergyUnit firstMoleculeEnergyUnit()
{
    const std::lock_guard lock(firstMoleculeLock);
    return MM_glbl_FF ? MM_glbl_FF->runFlags2.energyUnit() : EnergyUnit::Kcal;
}

std::string recordForceFieldName(MmMolecule& m)
{
    std::string name = forceFieldName(m);
    std::string_view words = name;
    // Only the stored word is cut; the caller gets the whole name.
    m.ffDisplayName = takeWord(words).substr(0, MM_METHOD_NAME_SIZE - 1);
    return name;
}

} // namespace zq
