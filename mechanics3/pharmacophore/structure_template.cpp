/*
 * Lays a molecule on a template by trying the stored assignments of atoms to template points, and
 * keeps the best fit. One array of centre pairs carries the work: the template fills the fixed
 * sides, radii and weights once, and each map tried refills the mobile sides. Segments come before
 * points in that array, so they can be aligned alone as a trial before the whole. Indices are used
 * unchecked, so isWellFormed has to hold before matchStructure is called.
 */
#include "mechanics3/pharmacophore/structure_template.hpp"

#include "mechanics3/pharmacophore/centres.hpp"

#include <algorithm>

namespace zq {
namespace {

using Map = std::vector<int>;

Vec3 meanOf(const CfdCentre& segment, std::span<const CentrePair> points, Vec3 CentrePair::*side)
{
    Vec3 sum;
    for (int point : segment.atomGroup.atoms)
        sum += points[point].*side;
    return sum / std::max<double>(segment.atomGroup.atoms.size(), 1);
}

/// The segments, then the points.
std::vector<CentrePair> templateCentres(const CfdHolder& structure, double radiusFactor)
{
    std::vector<CentrePair> points, centres;
    for (const CfdTemplatePoint& point : structure.templatePoints)
        points.push_back(
            {point.position, {}, point.radius > 0 ? point.radius : cfd::defaultRadius, point.weight, true});
    // Segments read the point radii before those are scaled, so the loop over the points must stay
    // last. The factor is added to a segment's radius but multiplies a point's: with points of
    // radius 1 lying 2 from the middle, a factor of 1.5 gives 2 + 1 + 1.5 = 4.5 for the segment
    // and 1.5 for each point.
    for (const CfdCentre& segment : structure.centres) {
        const Vec3 middle = meanOf(segment, points, &CentrePair::fixed);
        double reach = segment.atomGroup.atoms.empty() ? cfd::defaultRadius : 0;
        for (int point : segment.atomGroup.atoms)
            reach = std::max(reach, distance(points[point].fixed, middle) + points[point].radius);
        centres.push_back({middle, {}, reach + radiusFactor, 1, true});
    }
    for (CentrePair& point : points) {
        point.radius *= radiusFactor != 0 ? radiusFactor : 1;
        centres.push_back(point);
    }
    return centres;
}

/// Whether two maps put the same atoms into each segment, so that their segments lie alike.
bool haveSameSegments(const CfdHolder& structure, const Map& a, const Map& b)
{
    const auto atomsOf = [](const CfdCentre& segment, const Map& map) {
        std::vector<int> atoms;
        for (int point : segment.atomGroup.atoms)
            atoms.push_back(map[point]);
        // Sorting drops the order within a segment, which does not affect its mean: with points 0
        // and 1 in one segment and 2 in another, the maps 4 7 9 and 7 4 9 count as alike.
        std::ranges::sort(atoms);
        return atoms;
    };
    return std::ranges::all_of(structure.centres, [&](const CfdCentre& segment) {
        return atomsOf(segment, a) == atomsOf(segment, b);
    });
}

void placeAtoms(std::span<CentrePair> centres, const CfdHolder& structure, const Map& map,
                std::span<const Vec3> xyz, bool mirrored)
{
    // The points must be placed first, since the means of the segments are taken from them.
    const std::span<CentrePair> points = centres.last(map.size());
    for (std::size_t point = 0; point < map.size(); ++point) {
        points[point].mobile = xyz[map[point]];
        points[point].mobile.z *= mirrored ? -1 : 1;
    }
    for (std::size_t segment = 0; segment < structure.centres.size(); ++segment)
        centres[segment].mobile = meanOf(structure.centres[segment], points, &CentrePair::mobile);
}

Alignment alignAll(Aligner& aligner, std::span<CentrePair> centres, int verbosity)
{
    const double weight = totalWeight(centres);
    return aligner.alignIfPossible(
        centres, {AlignMethod::MustFitFirst, true, static_cast<int>(centres.size()), verbosity},
        weight > 0 ? 1 / weight : 1);
}

} // namespace

bool isWellFormed(const CfdHolder& structure, int atomCount)
{
    const auto allBelow = [](const std::vector<int>& numbers, auto end) {
        return std::ranges::all_of(numbers, [&](int number) { return number >= 0 && number < end; });
    };
    const auto pointCount = std::ssize(structure.templatePoints);
    return std::ranges::all_of(
               structure.centres,
               [&](const CfdCentre& segment) { return allBelow(segment.atomGroup.atoms, pointCount); }) &&
           std::ranges::all_of(structure.maps, [&](const Map& map) {
               return std::ssize(map) == pointCount && allBelow(map, atomCount);
           });
}

StructureMatches matchStructure(const CfdHolder& structure, std::span<const Vec3> xyz, bool withMirror,
                                double radiusFactor, int verbosity)
{
    std::vector<CentrePair> centres = templateCentres(structure, radiusFactor);
    const std::span<CentrePair> segments = std::span(centres).first(structure.centres.size());
    Aligner aligner;
    StructureMatches matches;
    for (int pass = 0; pass < (withMirror ? 2 : 1); ++pass) {
        // The last map whose segments could not be aligned. Maps after it with the same segments
        // are passed over, until one with other segments is tried. It starts afresh in the
        // mirrored pass, where the atoms lie elsewhere.
        const Map* hopeless = nullptr;
        for (const Map& map : structure.maps) {
            if (hopeless && haveSameSegments(structure, *hopeless, map))
                continue;
            placeAtoms(centres, structure, map, xyz, pass == 1);
            hopeless = segments.size() > 1 && !alignAll(aligner, segments, verbosity).found ? &map : nullptr;
            const Alignment fit =
                hopeless ? Alignment{.found = false} : alignAll(aligner, centres, verbosity);
            matches.count += fit.found;
            // Only a strictly better score replaces the best, so the first of equals stays. A fit
            // with a misfit of 1 or more is counted but scores 0, and leaves the best as it was.
            if (const double score = std::clamp(1 - fit.misfit, 0.0, 1.0);
                fit.found && score > matches.best.score)
                matches.best = {.score = score,
                                .dist2 = fit.otherMisfit,
                                .matched = fit.closeCount,
                                .transform = fit.transform,
                                .mirrored = pass == 1};
        }
    }
    return matches;
}

} // namespace zq
