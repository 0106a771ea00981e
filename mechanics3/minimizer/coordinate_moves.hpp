// How the variables move along a direction. An atom with one neighbour swings about it, so that a long
// step sideways does not stretch its bond; the other atoms move on straight lines.
#pragma once

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

enum class Swing {
    AboutStart,   ///< about the place where the neighbour began
    WithNeighbour ///< about the neighbour as it moves
};

/// x is where the variables arrive from `x0` after `step` along `p`.
void moveVariables(const VariableMap& variables, Swing swing, std::span<Vec3> x, std::span<const Vec3> x0,
                   double step, std::span<const Vec3> p);

/// The slope of the energy along that move, at x, for the gradient `g`. With the neighbour it is the exact
/// derivative along the path of moveVariables. About the start it keeps the sideways pace of the first
/// step: exact only while the bonds of terminal atoms keep their length and turn by less than 1.4 rad.
double slopeAlongMove(const VariableMap& variables, Swing swing, std::span<const Vec3> g,
                      std::span<const Vec3> p, std::span<const Vec3> x0, std::span<const Vec3> x);

/// Zeroes the components of `v` that symmetry holds at zero.
void keepSpecialPositions(const VariableMap& variables, std::span<Vec3> v);

/// The same by reference, for `n` numbers; moveatoms2_ swings with the neighbour, and calgdp_ follows
/// moveatoms_.
using ::calgdp_;
using ::moveatoms2_;
using ::moveatoms_;
using ::tidysymint_;

/// Moves the Cartesian coordinates along `d`, each charge group of 2 to 74 atoms as a rigid body that
/// follows its first atom. `unused` and `flag` are not read.
using ::moveAtomsByGroups;
using ::moveatomsgrp_;

/// The length of `a`, the longest of its triples and their root mean square; then the same of `b`.
using ::calc_gnxn_;

} // namespace zq
