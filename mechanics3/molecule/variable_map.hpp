// Going between the coordinates of all atoms and the variables that a minimizer moves.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <span>

namespace zq {

/// Builds `ff.variables` for the geometry `xyz`, which it leaves alone. Answers the degrees of freedom.
int calcCoord(_MMFFprops& ff, std::span<const Vec3> xyz);

/// Places the variable atoms, their symmetry images and the ligand points in `xyz`. Frozen atoms stay.
void intcrd2catm(std::span<const Vec3> variables, std::span<Vec3> xyz, const _MMFFprops& ff);

/// Picks the variables out of the coordinates of all atoms.
void catm2intcrd(const _MMFFprops& ff, std::span<const Vec3> xyz, std::span<Vec3> variables);

/// The motion of a rigid body: a translation, and a turn about its centroid (a rotation vector, radians).
struct BodyMotion {
    Vec3 shift, spin;
};

/// Calls visit(first, end) for the entries [first, end) of each rigid group. They are variables, and the
/// members of a group come together.
template <class Visit>
void forEachRigidGroup(const VariableMap& map, Visit visit)
{
    const auto inGroup = [&](int entry, int group) {
        return entry < map.variableCount && map.crdMap[entry].kind == CoordKind::RigidGroup &&
               map.crdMap[entry].partner == group;
    };
    // Few maps have a group, and this runs for every gradient and product: the other entries are passed over
    // in a tight loop.
    const CoordEntry* const entries = map.crdMap.data();
    const auto isRigid = [](const CoordEntry& entry) { return entry.kind == CoordKind::RigidGroup; };
    for (int first = 0; first < map.variableCount;) {
        first =
            static_cast<int>(std::find_if(entries + first, entries + map.variableCount, isRigid) - entries);
        if (first == map.variableCount)
            break;
        int end = first + 1;
        while (inGroup(end, map.crdMap[first].partner))
            ++end;
        visit(first, end);
        first = end;
    }
}

/// The rigid motion of the atoms `points` that comes closest to the displacements `field`.
BodyMotion bodyMotionOf(std::span<const Vec3> points, std::span<const Vec3> field);

/// Replaces each rigid group's part of `field`, one vector for each variable, by the motion of the whole
/// group that comes closest to it. `xyz` holds all atoms.
void keepRigidGroupsRigid(const VariableMap& map, std::span<const Vec3> xyz, std::span<Vec3> field);

/// Adds to `product`, the Hessian times the rigid direction `d` (one vector for each variable), what the
/// turning of each rigid group adds: the gradient `atomGradient` (by atom) along the second-order part of
/// a turn.
void addRigidGroupCurvature(const VariableMap& map, std::span<const Vec3> xyz,
                            std::span<const Vec3> atomGradient, std::span<const Vec3> d,
                            std::span<Vec3> product);

/// 1 when the numbers differ by less than 1e-5, whatever `tolerance` says.
using ::fMatch3;

/// Whether the atoms are all frozen or all in one rigid group, so that a term among them cannot change.
inline bool moveAsOne(std::span<const int> movable, std::span<const int> atoms)
{
    const int mark = movable[atoms.front()];
    return mark != freeAtom && mark >= 0 &&
           std::all_of(atoms.begin(), atoms.end(), [&](int atom) { return movable[atom] == mark; });
}

inline bool moveAsOne(std::span<const int> movable, int a, int b)
{
    return moveAsOne(movable, std::array{a, b});
}

} // namespace zq
