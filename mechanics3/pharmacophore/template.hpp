// A pharmacophore template made ready for matching: its feature sites in sets of equal code, the strictest
// sets first, each site with its direction points.
#pragma once

#include "mechanics3/pharmacophore/align.hpp"

#include <zqmin/records/centres.hpp>
#include <zqmin/records/status.hpp>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zq {

/// What went wrong, for the host to show.
struct PharmError {
    Status status = Status::Ok;
    std::string text;

    explicit operator bool() const { return failed(status); }
};

constexpr int maxSiteParts = 8;

struct SitePoint {
    Vec3 position;
    double radius = 0, weight = 0;
};

struct PharmSite : SitePoint {
    CfdCode code = 0;
    int group = 0;
    int centerIndex = 0; ///< among the centres given
    CfdPriority priority = CfdPriority::Ordinary;
    std::vector<SitePoint> parts;
    CfdPriority partPriority = CfdPriority::Ordinary;

    bool mustFit() const { return priority == CfdPriority::MustFit; }
    bool mayBeMissed() const { return priority == CfdPriority::OkToMiss; }
};

/// By how much the distance of two matched centres may differ from that of their sites.
inline double distanceSlack(const SitePoint& a, const SitePoint& b)
{
    return 1.05 * (a.radius + b.radius);
}

/// A run of sites with the same code.
struct SiteSet {
    CfdCode code = 0;
    int first = 0, size = 0;
};

struct CfdAlignment {
    double score = 0; ///< 0 to 1
    double dist2 = 0; ///< the least-squares misfit
    int matched = 0;
    int keptSites = -1;   ///< by the distance rule, if that ran
    Transform transform;  ///< moves the molecule, or its mirror image in z, onto the template
    std::vector<int> map; ///< the molecule's group at each site, then -1 up to the template's centre count
    double exclEnergy = 0;
    bool mirrored = false;
};

/// At most this many alignments are kept by one match: beyond it, the one with the lowest score goes.
constexpr int maxKeptAlignments = 2000;

struct MatchOptions {
    int mode = 0; ///< 0 is 4, the usual one
    bool setupOnly = false;
    bool bulk = false; ///< count direction points that run into other centres
    bool mirror = false;
    bool exhaustive = false;    ///< fit even the assignments that cannot beat the best alignment found
    std::function<bool()> stop; ///< polled with the soft kill; a match that is stopped answers Cancelled
    int keptLimit = maxKeptAlignments;
};

} // namespace zq

struct pharmacaphore {
    zq::PharmError initPharm(std::span<const zq::CfdCentre> centres, int messageLevel);

    /// Fills `alignments` and `matchCount` for a molecule with these centres.
    zq::PharmError getMatches(std::span<const zq::CfdCentre> centres, zq::MatchOptions options);

    std::span<const zq::PharmSite> sitesOf(const zq::SiteSet& set) const
    {
        return std::span(sites).subspan(set.first, set.size);
    }

    int centerCount = 0;
    std::vector<zq::PharmSite> sites;
    std::vector<zq::SiteSet> sets;
    std::vector<zq::ExcludedVolume> excludedVolumes;
    double radiusFactor = 1; ///< on the radii of all sites and parts
    int verbosity = 0;

    // Of the last match.
    int matchMode = -1, molCenterCount = 0;
    std::vector<zq::CfdAlignment> alignments; ///< most matched sites first
    int matchCount = 0;                       ///< how many of them are nearly as complete as the best
};
