#include "mechanics3/keywords/settings.hpp"

#include "ZQUtils/utils/text.hpp"

#include <zqmin/keywords.h>

#include <mutex>

MmMolecule* MM_glbl_FF = nullptr;

namespace zq {
namespace {

constinit std::mutex firstMoleculeLock;

std::string mmffName(const Settings& settings)
{
    std::string name = settings.runFlags2.has(RunFlag2::Variant) ? "MMFF94s" : "MMFF94";
    if (!settings.jobOpts.ffVariant.empty())
        name.append("/").append(settings.jobOpts.ffVariant);
    if (settings.runFlags3.has(RunFlag3::Aqueous) && settings.jobOpts.postSolvent != Solvent::None)
        name += "aq";
    return name;
}

} // namespace

void init_FF(MmMolecule& m)
{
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

std::string forceFieldName(const Settings& settings)
{
    constexpr ForceField unnamedAmber{54};
    switch (const ForceField forceField = settings.jobOpts.ffCode) {
    case ForceField::NotChosen:
        return "X ForceField";
    case ForceField::XOnly:
        return "XFORCE";
    case ForceField::Mmff:
        return mmffName(settings);
    case ForceField::MmffUnbuffered:
        return "MMFFUB";
    case ForceField::MmffUnbufferedPlus:
        return "MMFFUB+";
    case ForceField::Sybyl:
        return "Sybyl";
    case ForceField::Charmm:
        return "CHARMM";
    case ForceField::Mm4External:
        return strprintf("%15s [external]", "MM4");
    case ForceField::Mm4Internal1:
        return strprintf("%15s [1]", "MM4");
    case ForceField::Mm4Internal2:
        return strprintf("%15s [2]", "MM4");
    case ForceField::Mm4Internal3:
        return strprintf("%15s [3]", "MM4");
    case ForceField::Sketch:
        return "2Dff";
    default:
        return isAmber(forceField) && forceField != unnamedAmber ? "Amber" + settings.jobOpts.ffVariant
                                                                 : unnamedForceField;
    }
}

std::string recordForceFieldName(MmMolecule& m)
{
    std::string name = forceFieldName(m);
    std::string_view words = name;
    m.ffDisplayName = takeWord(words).substr(0, MM_METHOD_NAME_SIZE - 1);
    return name;
}

} // namespace zq
