// How a host gives a molecule its centres and its template, and reads the matches back.

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/pharmacophore/pharmacophore_test.hpp"

#include <zqmin/pharmacophore.h>

#include <algorithm>

namespace zq {
namespace {

// The numbers have a meaning only together with the routine that returns them: 4 is tooManyAtoms
// from setMmCfd but idTooLow from setMmStructureTemplateMap.
constexpr Status noTemplate{2}, badList{3}, tooManyAtoms{4}, idTooLow{4}, idTooHigh{5};
constexpr Status noTransform{2}, noMap{3}, noCentres{4}, noGeometry{5};

// Creates the holder on first use. Callers check their input before they come here, so a refused
// call leaves no empty holder behind.
CfdHolder& holderOf(std::optional<CfdHolder>& holder)
{
    return holder ? *holder : holder.emplace();
}

Vec3 pointAt(const double* position)
{
    return position ? asPoints(position, 1)[0] : Vec3{};
}

std::vector<int> fromIds(int count, const int* ids)
{
    std::vector<int> numbers;
    // Hosts count from 1 and the vectors from 0, so 5 becomes 4. Anything below 1 becomes -1, and
    // the maximum is taken first so that the lowest int does not overflow.
    for (int id : std::span(ids, ids ? std::max(count, 0) : 0))
        numbers.push_back(std::max(id, 0) - 1);
    return numbers;
}

/// Empty when there is no such row.
std::span<const double> rowOf(const MmMolecule& m, const char* key, int row)
{
    const PropEntry* entry = findProperty(m.propDict, key);
    const std::span<const double> values = propertyValues(m.propDict, key);
    // Rows lie end to end: with 5 columns, row 2 starts at value 10 and needs 15 values in all. A
    // negative row is read as row 0, and a missing property has width 0 and gives an empty row.
    const std::size_t width = entry ? entry->cols : 0, first = width * std::max(row, 0);
    return first + width <= values.size() ? values.subspan(first, width) : values.first(0);
}

// An output that was not asked for counts as a success. Otherwise the row has to fill the room
// exactly, and nothing is written when it does not. The cast is there because properties hold
// doubles even for counts and flags.
template <class Number>
bool copyOut(std::span<const double> values, std::size_t room, Number* output)
{
    if (output && values.size() == room)
        std::ranges::transform(values, output, [](double value) { return static_cast<Number>(value); });
    return !output || (room > 0 && values.size() == room);
}

} // namespace
} // namespace zq

using namespace zq;

int setMmCfd(MmMolecule* m, int toTemplate, unsigned code, const double position[3], int priority, int group,
             double radius, double second, double weight, int groupKind, int atomCount, const int* ids)
{
    if (m && atomCount < 0)
        return refuseCall("setMmCfd", "a negative count of atoms");
    return guarded(m, [&] {
        if (atomCount > CfdAtomGroup::maxAtoms)
            return tooManyAtoms;
        if (position && !allFinite(std::span(position, 3), "the coordinates of a centre"))
            return Status::Failed;
        CfdCentre centre{code, group, pointAt(position), radius, second, CfdPriority{priority}};
        // The atoms are dropped without an error if the kind is negative or the list is missing,
        // and the centre then has its position alone.
        if (groupKind >= 0 && atomCount > 0 && ids)
            centre.atomGroup = {groupKind, fromIds(atomCount, ids), weight};
        addCentre(holderOf(toTemplate ? m->cfdTemplate : m->cfdCentres), std::move(centre));
        // Dropped with each centre added, to the template or to the molecule, so that no
        // pharmacophore from before the change is used.
        m->pharmacophoreCache.reset();
        return Status::Ok;
    });
}

int setMmPharm(MmMolecule* m, int group, unsigned code, const double position[3], int priority, double radius,
               double second)
{
    return setMmCfd(m, true, code, position, priority, group, radius, second, 0, cfd::atMean, 0, nullptr);
}

int setMmCfdT(MmMolecule* m, int group, unsigned code, int groupKind, int atomCount, const int* ids,
              double weight)
{
    // Describes the centre by atoms instead of a position, and puts it among the molecule's own
    // centres, not in the template.
    return setMmCfd(m, false, code, nullptr, static_cast<int>(CfdPriority::MustFit), group, 0, 0, weight,
                    groupKind, atomCount, ids);
}

int setMMcfd2(MmMolecule* m, unsigned code, const double position[3], int priority, unsigned secondCode,
              const double secondPosition[3], double radius, double second, double secondRadius,
              double secondSecond, int secondPriority)
{
    // Opens a group that the second centre joins through lastGroup, so no other centre may be
    // added in between. If the second one fails, the first stays in the molecule.
    const int status = setMmCfd(m, false, code, position, priority, cfd::newGroup, radius, second, 0,
                                cfd::atMean, 0, nullptr);
    if (status != 0 || secondCode == 0 || !secondPosition)
        return status;
    return setMmCfd(m, false, secondCode, secondPosition, secondPriority, cfd::lastGroup, secondRadius,
                    secondSecond, 0, cfd::atMean, 0, nullptr);
}

int setMmStructureTemplateCenter(MmMolecule* m, const double point[3], int, double radius, double weight)
{
    // A missing point is passed on as a missing molecule, so both end the same way.
    return guarded(point ? m : nullptr, [&] {
        if (!allFinite(std::span(point, 3), "the coordinates of a template point"))
            return Status::Failed;
        holderOf(m->cfdTemplate).templatePoints.push_back({pointAt(point), radius, weight});
        return Status::Ok;
    });
}

int setMmStructureTemplateSegment(MmMolecule* m, int count, const int* points)
{
    // Template points have to be given before segments, since only they create the template here.
    // A null molecule goes on to setMmCfd, which deals with it.
    if (m && (!m->cfdTemplate || !points))
        return code(m->cfdTemplate ? badList : noTemplate);
    return setMmCfd(m, true, 1, nullptr, static_cast<int>(CfdPriority::MustFit), 0, 0, 0, 0, cfd::atMean,
                    count, points);
}

int setMmStructureTemplateMap(MmMolecule* m, int count, const int* ids)
{
    return guarded(m, [&] {
        if (!m->cfdTemplate)
            return noTemplate;
        // A map names one atom for each template point, so it can be given only after all the
        // points are in.
        if (count != std::ssize(m->cfdTemplate->templatePoints) || (count > 0 && !ids))
            return badList;
        std::vector<int> atoms = fromIds(count, ids);
        // Every atom is checked before the map is stored, so a bad id leaves the template
        // unchanged. An id of 0 has become -1 by now and counts as too low.
        for (int atom : atoms)
            if (!m->hasAtom(atom))
                return atom < 0 ? idTooLow : idTooHigh;
        m->cfdTemplate->maps.push_back(std::move(atoms));
        return Status::Ok;
    });
}

int getAlignRotxConf(MmMolecule* m, int index, double* score, double* dist2, int* matched,
                     double transform[16], int* map, double* penalty, double* xyz, int* mirrored)
{
    return guarded(m, [&] {
        const auto scores = rowOf(*m, matchKey::scores, index), groups = rowOf(*m, matchKey::maps, index);
        // A row of scores holds five values, in the order they are given out below. No such row
        // means that there is no match with this index.
        if (scores.size() != 5)
            return Status::Failed;
        const auto giveScore = [&](int place, auto* output) { copyOut(scores.subspan(place, 1), 1, output); };
        giveScore(0, score), giveScore(1, dist2), giveScore(2, matched), giveScore(3, penalty),
            giveScore(4, mirrored);
        // The scores have been handed over by now, so a host may get them together with an error
        // for a later part.
        if (!copyOut(rowOf(*m, matchKey::transforms, index), 16, transform))
            return noTransform;
        if (map && !groups.empty() && !m->cfdCentres)
            return noCentres;
        // The row is measured against its own length, so this fails only if a map is wanted and
        // the row is empty. The host's array has to hold the whole row.
        if (!copyOut(groups, groups.size(), map))
            return noMap;
        // Needs three coordinates for each atom the molecule has now; a row stored for another
        // number of atoms is refused, not copied in part.
        return copyOut(rowOf(*m, matchKey::coords, index), 3 * m->xyz.size(), xyz) ? Status::Ok : noGeometry;
    });
}
