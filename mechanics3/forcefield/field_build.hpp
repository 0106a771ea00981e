// What every force-field builder works on: one molecule, the record it fills, and short ways to ask about
// atoms. Bonds are those of the record, as typing perceived them.
#pragma once

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>
#include <string_view>

namespace zq {

struct FieldBuild {
    MmMolecule& mol;
    _MMFFprops& ff;
    std::span<const Vec3> xyz;
    bool nonStandard = false; ///< parameters from outside the force field's own set were used
    std::string_view failure; ///< what made the fill fail, for the message that ends the job

    Status refuse(Status status, std::string_view why)
    {
        failure = why;
        return status;
    }

    int atomCount() const { return mol.natoms(); }
    int element(int atom) const { return mol.atomicNumbers[atom]; }
    bool isReal(int atom) const { return element(atom) > 0; }
    int type(int atom) const { return ff.atomTypes[atom]; }
    const TypeProps& props(int atom) const { return ff.propsOf(atom); }
    const char* label(int atom) const { return mol.labels[atom].c_str(); }

    std::span<const Neighbour> neighbours(int atom) const { return ff.bondTable.neighbours(atom); }
    BondType bond(int a, int b) const { return ff.bondTable.type(a, b); }

    /// The present angle at `j`.
    double degreesAt(int i, int j, int k) const { return toDegrees(bondAngle(xyz[i], xyz[j], xyz[k])); }

    double dihedralDegrees(const ChainAtoms& chain) const
    {
        const auto [i, j, k, l] = chain.atoms;
        return toDegrees(dihedralAngle(xyz[i], xyz[j], xyz[k], xyz[l]));
    }

    /// How far PRINTLEV exceeds `quietUpTo`; where it does not, the level of the topic's PRINT_ keyword.
    int printLevelAbove(int quietUpTo, PrintTopic topic = PrintTopic::ForceField) const
    {
        return mol.printLevel > quietUpTo ? mol.printLevel - quietUpTo : mol.printSlots.level(topic);
    }

    /// Takes the force field's own 1-4 factors, unless the molecule's settings give others.
    void setScale14(double electrostatic, double vdw) const
    {
        const MmJobOpts& opts = mol.jobOpts;
        mol.scale14Elec = opts.scale14ElecSetting >= 0 ? opts.scale14ElecSetting : electrostatic;
        mol.scale14Vdw = opts.scale14VdwSetting >= 0 ? opts.scale14VdwSetting : vdw;
    }
};

} // namespace zq
