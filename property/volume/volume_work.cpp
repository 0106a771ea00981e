/*
 * Keeps the scratch storage of the sphere calculations, one set per thread. InitRWD replaces the
 * thread's set with a new one and walks a table of named parts in order, so that a failed
 * allocation can be reported by name. volumeWork hands out the current set and FreeRWD drops it; a
 * reference obtained earlier dangles after either InitRWD or FreeRWD.
 */
#include "property/volume/volume_work.hpp"

#include "ZQUtils/utils/output.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

namespace zq {
namespace {

// One volume computation at a time per thread; each thread has its own.
thread_local std::unique_ptr<VolumeWork> currentWork;

struct WorkPart {
    const char* name;
    std::function<void(VolumeWork&, const VolumeLimits&)> make; ///< empty for a part held with the one before
};

std::size_t sizeOf(long long count)
{
    // A negative count cast to an unsigned type would become huge and make reserve throw. For n =
    // -5, Max_Plane is -192 and asks for nothing.
    return static_cast<std::size_t>(count > 0 ? count : 0);
}

/// In the order they are made. Several of them are held together, as the members of one list's elements.
const std::vector<WorkPart>& workParts()
{
    using L = const VolumeLimits&;
    // Built once and shared by all threads; the functions hold no state and touch only the work
    // space passed in. They reserve room and leave the lists empty, except aArea and aVolume,
    // which get their full length in zeros.
    static const std::vector<WorkPart> parts = {
        {"Vertexx", [](VolumeWork& w, L l) { w.points.reserve(sizeOf(l.Max_Arc)); }},
        {"Vertexy", {}},
        {"Vertexz", {}},
        {"Gnx", [](VolumeWork& w, L l) { w.arcs.reserve(sizeOf(l.Max_Arc)); }},
        {"Gny", {}},
        {"Gnz", {}},
        {"TanGeo", {}},
        {"iArc_List", {}},
        {"iArc_Map", [](VolumeWork& w, L l) { w.arcFrom.reserve(sizeOf(l.Max_Arc)); }},
        {"iFestoon", [](VolumeWork& w, L l) { w.festoons.reserve(sizeOf(l.Max_Fest)); }},
        {"iFestArcs", {}},
        {"iEdgesi", [](VolumeWork& w, L l) { w.liveEdges.reserve(sizeOf(l.Max_Apex)); }},
        {"IndexS", [](VolumeWork& w, L l) { w.local.reserve(sizeOf(l.n_Max)); }},
        {"iPlaneS", {}},
        {"iPointS", {}},
        {"anxS", {}},
        {"anyS", {}},
        {"anzS", {}},
        {"v_MagS", {}},
        {"rho_sqS", {}},
        {"iApexF", [](VolumeWork& w, L l) { w.vertices.reserve(sizeOf(l.Max_Apex)); }},
        {"n_Edges", {}},
        {"iEdge_List", {}},
        {"Apexx", {}},
        {"Apexy", {}},
        {"Apexz", {}},
        {"iTwin", {}},
        {"iPlane_Order", {}},
        {"Local_List", {}},
        {"LocStart", [](VolumeWork& w, L l) { w.starts.reserve(sizeOf(l.Max_Arc)); }},
        {"LocEnd", [](VolumeWork& w, L l) { w.ends.reserve(sizeOf(l.Max_Arc)); }},
        {"iEdge_Num", {}},
        {"AreaG", [](VolumeWork& w, L l) { w.planes.reserve(sizeOf(l.Max_Plane)); }},
        {"NumArcsG", {}},
        {"iTrueEdgesG", {}},
        {"n_Planes", [](VolumeWork& w, L l) { w.spheres.reserve(sizeOf(l.n_Max)); }},
        {"iPlane_List", {}},
        {"iPoint", {}},
        {"iPlaneF", {}},
        {"anx", {}},
        {"any", {}},
        {"anz", {}},
        {"aMagnitude", {}},
        {"rho_sq", {}},
        {"aArea", [](VolumeWork& w, L l) { w.aArea.assign(sizeOf(l.n_Max), 0); }},
        {"aVolume", [](VolumeWork& w, L l) { w.aVolume.assign(sizeOf(l.n_Max), 0); }},
        {"NotUsed", [](VolumeWork& w, L l) { w.notUsed.reserve(sizeOf(l.Max_Arc)); }},
        {"ThetaStart", {}},
        {"ThetaEnd", {}},
        {"IStart", {}},
        {"IEnd", {}},
    };
    return parts;
}

} // namespace

VolumeLimits VolumeLimits::forSpheres(int n)
{
    // Widened before multiplying: n = 50,000,000 gives 2,400,000,048 planes, beyond a 32-bit int.
    const long long count = n;
    VolumeLimits limits;
    limits.n_Max = count + 2;
    limits.Max_Plane = 48 * (count + 1);
    // For n = 10: 528 planes, and 264 + 20 + 32 = 316 apices.
    limits.Max_Apex = limits.Max_Plane / 2 + 2 * count + 32;
    limits.Max_Arc = 256;
    limits.Max_Fest = 32;
    return limits;
}

VolumeWork& volumeWork()
{
    // Without InitRWD the caller gets an empty work space whose limits are all 0.
    if (!currentWork)
        currentWork = std::make_unique<VolumeWork>();
    return *currentWork;
}

int InitRWD(int n)
{
    const VolumeLimits limits = VolumeLimits::forSpheres(n);
    // Starts at the first part, so a failure to allocate the VolumeWork object itself is reported
    // under that name.
    const char* making = workParts().front().name;
    try {
        currentWork = std::make_unique<VolumeWork>();
        currentWork->limits = limits;
        for (const WorkPart& part : workParts()) {
            // Set before the part is made, because the handlers below print it.
            making = part.name;
            if (part.make)
                part.make(*currentWork, limits);
        }
    } catch (const std::bad_alloc&) {
        ZQ_printf("%s%s\n", "malloc failed for ", making);
        return 1;
    } catch (const std::length_error&) {
        // reserve throws length_error, not bad_alloc, for a size beyond the vector's maximum.
        // After a failure the partly made work space stays until FreeRWD or the next InitRWD.
        ZQ_printf("%s%s\n", "malloc failed for ", making);
        return 1;
    }
    return 0;
}

int FreeRWD()
{
    // Harmless when there is no work space, so it may be called twice.
    currentWork.reset();
    return 0;
}

} // namespace zq
