// What a molecule needs when it is really a system of many: its groups, its box, and the state that
// dynamics shares with the energy terms.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <array>
#include <vector>

namespace zq {

/// Consecutive atoms, both ends included.
struct AtomRange {
    int first = 0, last = -1;

    constexpr int size() const { return last - first + 1; }
    constexpr bool contains(int atom) const { return atom >= first && atom <= last; }
    friend constexpr bool operator==(AtomRange, AtomRange) = default;
};

struct ChargeGroup : AtomRange {
    int fragment = 0;  ///< the molecule group that holds it
    Vec3 centre;       ///< the plain mean of its atoms, as of the last grid evaluation
    double charge = 0; ///< the sum of its partial charges
};

/// Empty unless the atoms have been ordered into charge groups.
struct ChargeGroups {
    std::vector<ChargeGroup> groups;
    std::vector<int> chargeOrder;    ///< the atom that belongs at each position
    std::vector<int> chargeOrderInv; ///< the position of each atom
    std::vector<int> posGroup;       ///< the group at each position; of each atom, once they are in order
};

/// The periodic cell or the soft wall; the run flags say which.
struct Box {
    Vec3 boxEdges;
    std::array<bool, 3> periodicAxis{};
    bool minImage = false; ///< SHAKE and the virial take the nearest image; no keyword
    int wallMode = 0;      ///< the shape of the wall; from 3 on it also forces constant temperature
    double wallRadius = 0;
    Vec3 wallShift;
};

/// A pair of atoms that a contact monitor noticed.
struct PairNode {
    int groupA = 0, groupB = 0;
    int atomA = 0, atomB = 0;
    int imageBits =
        0; ///< two bits an axis, x highest: the upper for the image beyond, the lower for the one before
    double pairWeight = 0;
};

struct ContactMonitors {
    bool flagCollisions = false;
    bool flagHBonds = false;
    double collisionDistance = 7.0;
    double collisionInner = 0;            ///< contacts closer than this have the full weight
    std::vector<char> hbondRole;          ///< 'A' acceptor, 'D' donor hydrogen; may be empty
    std::vector<int> hbondPartner;        ///< the atom at which a donor's angle is measured, or -1
    std::vector<PairNode> collisionPairs; ///< oldest first
    std::vector<PairNode> hbondPairs;
};

/// How the non-bonded terms are brought in at the start of a dynamics run.
enum class Ramp { Off = 0, Skipped = 1, Rising = 2 };

/// Settings and state of the non-bonded pass over Verlet lists of molecule groups.
struct GroupPairState {
    double verletBuffer = 2.0;      ///< the skin
    std::vector<Vec3> refPositions; ///< the coordinates when the list was built
    double nbDrift = 0;
    bool verletOwnXyz = false; ///< the list is over atoms rather than the centres of molecules
    Ramp nbRampState = Ramp::Off;
    bool useElectrostatics = true;
    int vdwParamMode = -1; ///< negative takes the force field's tables, else the two arrays below
    std::vector<double> atomSigma, atomEpsilon;
    std::array<int, 200> pairDistHist{};
    double pairHistRange = 0;
};

/// Made by the dynamics set-up; the arrays are empty before it.
struct DynamicsState : GroupPairState {
    std::vector<Vec3> initialVelocities; ///< from the job file; Angstrom/ps
    std::vector<Vec3> velocities;
    std::vector<Vec3> accelerations;
    std::vector<double> dynMasses;  ///< g/mol
    std::vector<double> atomEnergy; ///< the wall, the field and the group pairs add each atom's share
    std::vector<Vec3> molCentres;   ///< of mass, for each molecule group
    double runTime = 0;             ///< ps
    bool restraintsOff = false;
    double virialSum = 0; ///< as the energy terms add it up
    double wallVirial = 0;
    double nbVirial = 0;
};

} // namespace zq
