/*
 * Checks the matching of a molecule's feature centres to a template of sites, from feature names
 * up to whole minimization jobs. Most tests build a template with initPharm, pass centres to
 * getMatches, and then read the alignments, of which the first matchCount are the ones compared by
 * score. The pruned search is held against an exhaustive one, which serves as the reference for
 * score, map and mirroring. The later tests go through the host functions, where the template
 * belongs to a molecule and testPharmacaphore stores the result that getAlignRotxConf reads back.
 * The soft kill flag is shared by the whole process, so the test that sets it must also clear it.
 */
#include "mechanics3/molecule/soft_kill.hpp"
#include "mechanics3/pharmacophore/centres.hpp"
#include "mechanics3/pharmacophore/match_candidates.hpp"
#include "mechanics3/pharmacophore/molecule_centres.hpp"
#include "mechanics3/pharmacophore/pharmacophore_test.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/hydrophobe_cloud.hpp"
#include "tests/support/plain_molecule.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace zq::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Centres = std::vector<CfdCentre>;

// All centres made here share a radius of 0.3 and a second value of 1, so tests differ only in
// feature, group, place and priority.
CfdCentre centre(const char* name, int group, Vec3 position, CfdPriority priority = CfdPriority::Ordinary)
{
    return {featureCode(name), group, position, 0.3, 1, priority};
}

// Works on its own copy. The default motion is rigid, so a perfect match stays perfect, but only
// if the search really finds the rotation and shift.
Centres moved(Centres centres, const Transform& motion = Trans4({1, 2, -0.5, 3, -4, 5}))
{
    for (CfdCentre& c : centres)
        c.position = motion(c.position);
    return centres;
}

// An empty text means success. EXPECT is used because a gtest ASSERT cannot stand in a function
// that returns a value.
pharmacaphore templateOf(const Centres& centres, int verbosity = 0)
{
    pharmacaphore pharm;
    EXPECT_EQ(pharm.initPharm(centres, verbosity).text, "");
    return pharm;
}

// Takes the template by value, so the caller's object keeps no alignments from this search. With
// no alignment at all, a default one comes back instead of a failure.
CfdAlignment bestMatch(pharmacaphore pharm, const Centres& molecule, MatchOptions options = {})
{
    EXPECT_EQ(pharm.getMatches(molecule, options).text, "");
    return pharm.alignments.empty() ? CfdAlignment{}
                                    : std::ranges::max(pharm.alignments, {}, &CfdAlignment::score);
}

// Four different features at points that do not lie in one plane: no rotation lays them on their
// mirror image, and no exchange of equal features can hide that.
const Centres chiral{centre("HBD", 0, {}), centre("POS", 1, {3, 0, 0}), centre("NEG", 2, {0, 4, 0}),
                     centre("HPHOBE", 3, {1, 1, 5})};

TEST(FeatureNames, GoBothWays)
{
    // Codes without a name are written as a number with a leading space, and that text must read
    // back to the same code.
    for (auto [code, name] : {std::pair{0x80000011u, "HB_center"},
                              {0x80000003, "HBA_center|HBA_lp"},
                              {0x80100000, " 0x80100000"},
                              {6, "C"},
                              {501, "RingGroup"},
                              {510, " 510"},
                              {0x80000000, "UNUSED_CFD"}}) {
        char buffer[256];
        EXPECT_STREQ(getCFDstring(code, buffer), name);
        EXPECT_EQ(getCFDcode(name), code);
    }
    // Names are read without regard to case, and a bar combines several into one code.
    EXPECT_EQ(getCFDcode("hba_center|HBD"), 0x80000021);
    // Without a buffer there is nowhere to write, so even the known code 6 gives the fixed text.
    EXPECT_STREQ(getCFDstring(6, nullptr), "UNKNOWN_CFD");
}

TEST(MoleculeCentres, StandForHeteroatomsRingsAndChains)
{
    // Each expected text lists the centres in order as name:number of atoms, with a space after
    // each. The double space before 510 comes from the leading space of an unnamed code.
    const struct {
        const char* smiles;
        CentreMode mode;
        std::string expected;
    } cases[] = {
        {"CO", CentreMode::Elements, "O:1 C:1 "},
        {"CO", CentreMode::FeaturesAndDirections, "HB_center:1  510:2 HPHOBE:1 "},
        {"CCC", CentreMode::Elements, "TerminalGroup:3 "},
        {"C1=CC=CC=C1", CentreMode::Elements, "RingGroup:6 "},
        {"CN(C)C", CentreMode::Features, "POS_HB_acceptor:1 HPHOBE:1 HPHOBE:1 HPHOBE:1 "},
        {"CCCCCCC", CentreMode::Elements, "TerminalGroup:2 TerminalGroup:2 InternalGroup:3 "},
        {"C", CentreMode::Elements, ""},
    };
    for (const auto& c : cases) {
        std::string found;
        for (const CfdCentre& each : generateMolCFD(PlainMolecule(fromSmiles(c.smiles)), c.mode).centres)
            found += featureName(each.code) + ":" + std::to_string(each.atomGroup.atoms.size()) + " ";
        EXPECT_EQ(found, c.expected) << c.smiles;
    }

    const PlainMolecule methanol(fromSmiles("CO"));
    CfdHolder holder = generateMolCFD(methanol, CentreMode::FeaturesAndDirections);
    // generateMolCFD decides which atoms form each centre; the positions for a given geometry are
    // filled in here, so this must run before they are read.
    EXPECT_EQ(generateCfdXyz(methanol, holder, methanol.xyz), 0);
    EXPECT_NEAR(distance(holder.centres[1].position, methanol.xyz[0]),
                distance(methanol.xyz[4], methanol.xyz[0]) + 2, 1e-12);
}

TEST(Template, RefusesWhatCannotBeMatched)
{
    // In turn: nothing but an ignored site, a direction point whose group has no main site, two
    // direction points of different priority in one group, and a coordinate that is not a number.
    const std::pair<Centres, int> cases[] = {
        {{centre("HBD", 0, {}, CfdPriority::Ignored)}, 2},
        {{centre("HBD", 0, {}), centre("HBD_EMPTY", 1, {})}, 5},
        {{centre("HBD", 0, {}), centre("HBD_EMPTY", 0, {}),
          centre("HBD_EMPTY", 0, {}, CfdPriority::OkToMiss)},
         4},
        {{centre("HBD", 0, {std::nan(""), 0, 0})}, 21},
    };
    for (const auto& [centres, status] : cases)
        EXPECT_EQ(code(pharmacaphore().initPharm(centres, 0).status), status);
    // The template itself is valid here. The molecule lacks its HPHOBE centre, which an ordinary
    // site requires, so the refusal comes from getMatches.
    EXPECT_THAT(templateOf(chiral).getMatches(std::span(chiral).first(3), {}).text,
                HasSubstr("Not enough centers for type HPHOBE"));
}

TEST(Matching, AHostsCentreThatIsNotFiniteIsRefused)
{
    const CapturedOutput quiet;
    std::vector<genericCfdCenter_> sites;
    for (const CfdCentre& c : chiral)
        sites.push_back({c.code, c.group, c.position.x, c.position.y, c.position.z, c.radius, c.second,
                         static_cast<int>(c.priority)});
    char error[256] = "";
    pharmacaphore* pharm = getPharm(4, sites.data(), 0, error);
    ASSERT_NE(pharm, nullptr) << error;
    // Starts at a value no search returns, so a count that was never written would show.
    int matches = -1;
    ASSERT_EQ(getCfdMatches(pharm, 4, sites.data(), 0, 0, 0, &matches, error), 0) << error;
    EXPECT_GT(matches, 0);
    for (const double bad : {std::nan(""), HUGE_VAL}) {
        std::vector<genericCfdCenter_> molecule = sites;
        molecule[2].y = bad;
        EXPECT_EQ(getCfdMatches(pharm, 4, molecule.data(), 0, 0, 0, &matches, error), 1);
        // The count from the successful search above must not survive a refused one.
        EXPECT_EQ(matches, 0);
        EXPECT_STREQ(error, "A centre's coordinates are not finite numbers");
    }
    releasePharm(pharm);
}

TEST(Matching, ArrangementsComeInLexicographicOrder)
{
    // The array already holds the first arrangement, so it is recorded before the first advance;
    // the call returns false after the last. Digits {2, 1} are noted as 21, and 3 * 2 ordered
    // pairs give six entries.
    std::array digits{0, 1};
    std::vector<int> seen;
    do
        seen.push_back(10 * digits[0] + digits[1]);
    while (mThingsNatATime(3, digits));
    EXPECT_THAT(seen, ElementsAre(1, 2, 10, 12, 20, 21));
}

TEST(Matching, AMirrorImageMatchesFullyOnlyWhenAskedFor)
{
    const CfdAlignment same = bestMatch(templateOf(chiral), moved(chiral));
    EXPECT_GT(same.score, 0.999);
    EXPECT_THAT(same.map, ElementsAre(0, 1, 2, 3));

    // Negating all three axes is an inversion, which reverses handedness. Any three points can
    // still be laid on their mirror images by a rotation, so three of the four sites match without
    // the mirror option.
    const Centres image = moved(chiral, {-Mat3::identity()});
    EXPECT_EQ(bestMatch(templateOf(chiral), image).matched, 3);
    const CfdAlignment reflected = bestMatch(templateOf(chiral), image, {.mirror = true});
    EXPECT_GT(reflected.score, 0.999);
    EXPECT_TRUE(reflected.mirrored);
}

// Each of the first five offered codes contains the wanted one at the same index, and the last two
// centres are decoys. The molecule is shuffled but its groups keep their numbers, so the expected
// map of 0 to 4 shows that map entries name the group of a centre and not its place in the list.
TEST(Matching, FindsAPlantedMatchAmongOverlappingCodesInAnyOrder)
{
    const char* const wanted[] = {"HBD", "HBD", "POS", "NEG", "NEG"};
    const char* const offered[] = {"HBD|POS", "HBD|NEG", "POS|NEG", "NEG", "HBD|NEG", "HBD|POS", "POS|NEG"};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const auto xyz = TestMolecule{.atomicNumbers = std::vector(7, 6), .xyz = std::vector<Vec3>(7)}
                             .displaced(6, seed)
                             .xyz;
        Centres sites, molecule;
        for (int k = 0; k < 5; ++k)
            sites.push_back(centre(wanted[k], k, xyz[k]));
        for (int k : randomOrder(7, seed))
            molecule.push_back(centre(offered[k], k, xyz[k]));
        EXPECT_THAT(bestMatch(templateOf(sites), moved(molecule)).map, ElementsAre(0, 1, 2, 3, 4)) << seed;
    }
}

TEST(Matching, PairsDirectionPointsMissesOptionalSitesAndCountsExcludedVolumes)
{
    Centres sites = chiral, molecule = chiral;
    // The direction point belongs to the HBD by its group 0. The ring has no counterpart in the
    // molecule and may be missed, and EMPTY marks a volume that should stay free.
    sites.insert(sites.end(),
                 {centre("HBD_EMPTY", 0, {0, 0, -2}),
                  centre("RING_arom", 4, {9, 9, 9}, CfdPriority::OkToMiss), centre("EMPTY", 5, {-5, 0, 0})});
    // Two direction points compete in group 0, and only the second lies where the template wants
    // it. The carbon sits 1 away from the excluded volume and must show up in exclEnergy.
    molecule.insert(molecule.end(), {centre("HBD_EMPTY", 0, {2, 2, 0}), centre("HBD_EMPTY", 0, {0, 0, -2}),
                                     centre("C", 4, {-5, 1, 0})});

    CfdAlignment best;
    const std::string text = outputOf([&] { best = bestMatch(templateOf(sites, 3), moved(molecule)); });
    // The 0.833 agrees with 5/6: four main sites and the direction point matched, out of six sites
    // apart from the excluded volume.
    EXPECT_THAT(text, HasSubstr(" { b }   1.00 0.833"));
    EXPECT_EQ(best.matched, 5);
    EXPECT_EQ(best.exclEnergy, 1);
    // A matched direction point counts in matched but gets no map entry of its own, so its place
    // holds -1 like those of the missed ring and the excluded volume.
    EXPECT_THAT(best.map, ElementsAre(0, 1, 2, 3, -1, -1, -1));
}

// Looks only at the first matchCount alignments, whereas bestMatch looks at all that are kept.
// matchCount must be at least 1, since the end of an empty range is not to be dereferenced, and
// the reference lives only as long as pharm.
const CfdAlignment& bestCounted(const pharmacaphore& pharm)
{
    return *std::ranges::max_element(std::span(pharm.alignments).first(pharm.matchCount), {},
                                     &CfdAlignment::score);
}

TEST(Matching, LeavesOutOnlyWhatCannotBeatTheBestOfAnExhaustiveSearch)
{
    const struct {
        int sites;
        unsigned seed;
        CfdPriority priority;
        int mode;
        double shake;
    } cases[] = {
        {5, 1, CfdPriority::Ordinary, 0, 0.6},
        {4, 2, CfdPriority::OkToMiss, 3, 0.6},
        {4, 3, CfdPriority::MustFit, 1, 0.3},
        {4, 5, CfdPriority::Ordinary, 3, 0.6},
    };
    const CapturedOutput quiet;
    for (const auto& c : cases) {
        PlantedMatch cloud = hydrophobeCloud(c.sites, 7, c.seed, c.priority);
        // Shifts each site by a fixed amount that depends on its group and the seed, at most shake
        // along each axis, so the planted match is no longer exact and near ties can arise.
        for (CfdCentre& site : cloud.sites)
            site.position = site.position + c.shake * Vec3{std::sin(c.seed * site.group + 1.0),
                                                           std::cos(3.0 * c.seed + site.group),
                                                           std::sin(5.0 * site.group + c.seed)};
        pharmacaphore pruned = templateOf(cloud.sites), everything = templateOf(cloud.sites);
        // Mirroring is on for even seeds, which here is only the case with seed 2.
        const MatchOptions options{.mode = c.mode, .bulk = true, .mirror = c.seed % 2 == 0};
        ASSERT_EQ(pruned.getMatches(cloud.molecule, options).text, "");
        MatchOptions all = options;
        all.exhaustive = true;
        ASSERT_EQ(everything.getMatches(cloud.molecule, all).text, "");
        ASSERT_GT(everything.matchCount, 0);
        const CfdAlignment &best = bestCounted(pruned), &truth = bestCounted(everything);
        // Equality is exact on purpose: pruning must arrive at the very same alignment, not at one
        // about as good.
        EXPECT_EQ(best.score, truth.score) << c.seed;
        EXPECT_EQ(best.map, truth.map) << c.seed;
        EXPECT_EQ(best.mirrored, truth.mirrored) << c.seed;
        EXPECT_LE(pruned.alignments.size(), everything.alignments.size());
        EXPECT_LE(everything.alignments.size(), maxKeptAlignments);
    }
}

TEST(Matching, ATemplateThatNothingMatchesWellGetsTheBestOfAnExhaustiveSearch)
{
    // Sites cut from another random cloud: the best alignments bring only three or four sites close.
    const struct {
        int sites, centres;
        unsigned seed;
        int mode;
        bool mirror;
    } cases[] = {
        {6, 7, 1, 0, false},
        {6, 7, 2, 0, false},
        {5, 7, 3, 0, true},
        {4, 8, 4, 3, false},
        {4, 8, 5, 1, true},
        // Assignments that might match more sites than any alignment found are set aside here, and fitted
        // at the end because the best alignment matches fewer sites than they might.
        {6, 7, 53, 0, false},
    };
    const CapturedOutput quiet;
    for (const auto& c : cases) {
        // The sites come from a cloud with another seed than the molecule, so no match is planted.
        const PlantedMatch cloud = hydrophobeCloud(c.sites, c.centres, c.seed),
                           other = hydrophobeCloud(c.sites, 20, c.seed + 100);
        pharmacaphore pruned = templateOf(other.sites), everything = templateOf(other.sites);
        const MatchOptions options{.mode = c.mode, .mirror = c.mirror};
        ASSERT_EQ(pruned.getMatches(cloud.molecule, options).text, "");
        MatchOptions all = options;
        all.exhaustive = true;
        ASSERT_EQ(everything.getMatches(cloud.molecule, all).text, "");
        ASSERT_GT(everything.matchCount, 0);
        const CfdAlignment &best = bestCounted(pruned), &truth = bestCounted(everything);
        // Guards the setup: if all sites could be matched, the case would no longer test a poor
        // template.
        EXPECT_LT(truth.matched, c.sites) << c.seed;
        EXPECT_EQ(best.score, truth.score) << c.seed;
        EXPECT_EQ(best.map, truth.map) << c.seed;
        EXPECT_EQ(best.mirrored, truth.mirrored) << c.seed;
        EXPECT_EQ(best.matched, truth.matched) << c.seed;
        // Strictly fewer, unlike the test above, so that a search that prunes nothing fails here.
        EXPECT_LT(pruned.alignments.size(), everything.alignments.size()) << c.seed;
    }
}

TEST(Matching, FindsAPlantedMatchOfSixAmongTwentyHydrophobes)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // All centres are of one kind, so features rule out nothing: six sites on twenty centres
        // allow 20 * 19 * 18 * 17 * 16 * 15, about 28 million, assignments.
        const PlantedMatch cloud = hydrophobeCloud(6, 20, seed);
        pharmacaphore pharm = templateOf(cloud.sites);
        ASSERT_EQ(pharm.getMatches(cloud.molecule, {}).text, "");
        ASSERT_GT(pharm.matchCount, 0);
        EXPECT_EQ(bestCounted(pharm).map, cloud.planted) << seed;
        EXPECT_GT(bestCounted(pharm).score, 0.95) << seed;
    }
}

TEST(Matching, ManyAlignmentsAreKeptUpToTheirLimitWithAMessage)
{
    const PlantedMatch cloud = hydrophobeCloud(4, 7, 2, CfdPriority::OkToMiss);
    pharmacaphore all = templateOf(cloud.sites), some = templateOf(cloud.sites);
    ASSERT_EQ(all.getMatches(cloud.molecule, {.mode = 3, .exhaustive = true}).text, "");
    // Far more than the limit of 20 used below, so that limit must really drop some.
    ASSERT_GT(all.alignments.size(), 100);
    const std::string text = outputOf([&] {
        // Reaching the limit is not an error: the returned text stays empty and the message goes
        // to the output.
        EXPECT_EQ(some.getMatches(cloud.molecule, {.mode = 3, .exhaustive = true, .keptLimit = 20}).text, "");
    });
    EXPECT_THAT(text, HasSubstr("More than 20 alignments: keeping those with the best scores"));
    EXPECT_EQ(some.alignments.size(), 20);
    EXPECT_EQ(bestCounted(some).map, bestCounted(all).map);
    EXPECT_EQ(bestCounted(some).score, bestCounted(all).score);
}

TEST(Matching, ASoftKillFromAnotherThreadStopsAMatch)
{
    using Clock = std::chrono::steady_clock;
    // Without the early ends, which a kill must not need, the first match takes about a minute; the second
    // is killed while the first alignments are still being looked for.
    const struct {
        PlantedMatch cloud;
        bool exhaustive;
        std::chrono::milliseconds killAfter;
    } cases[] = {
        {hydrophobeCloud(6, 14), true, std::chrono::milliseconds(200)},
        {{hydrophobeCloud(6, 20, 103).sites, hydrophobeCloud(6, 20, 3).molecule},
         false,
         std::chrono::milliseconds(20)},
    };
    for (const auto& c : cases) {
        pharmacaphore pharm = templateOf(c.cloud.sites);
        Clock::time_point killed;
        std::jthread killer([&] {
            std::this_thread::sleep_for(c.killAfter);
            // Noted before the flag is set, so the measured delay covers all the time the search
            // had to react. The main thread reads it only after join, which orders the two
            // accesses.
            killed = Clock::now();
            MM_set_soft_kill(1);
        });
        const PharmError error = pharm.getMatches(c.cloud.molecule, {.exhaustive = c.exhaustive});
        const Clock::time_point stopped = Clock::now();
        killer.join();
        const auto stoppedAfter = stopped - killed;
        // Cleared only after join, as the thread could otherwise set it again, and a flag left set
        // would reach later searches. Had the search ended before the kill, the status check below
        // would fail.
        MM_set_soft_kill(0);
        EXPECT_EQ(error.status, Status::Cancelled) << error.text;
        EXPECT_EQ(pharm.matchCount, 0);
        EXPECT_LT(stoppedAfter, std::chrono::seconds(1));
    }
}

/// A molecule whose template is cut from its own centres, moved rigidly and then shaken.
struct Templated : PlainMolecule {
    // The centres are chosen from this molecule but placed by a shaken and moved copy with the
    // same atom order. With a shake of 0 the template therefore fits exactly after a rigid motion.
    explicit Templated(double shake) : PlainMolecule(fromSmiles("OC(C)CC(N)CS"))
    {
        jobOpts.alignMode = static_cast<int>(CentreMode::Features);
        CfdHolder own = generateMolCFD(*this, CentreMode::Features);
        generateCfdXyz(*this, own, fromSmiles("OC(C)CC(N)CS").displaced(shake).movedRigidly().xyz);
        for (const CfdCentre& c : own.centres)
            setMmPharm(this, -1, c.code, &c.position.x, 0, 0.5, 1);
    }

    // Runs a new match on the same object at each call, so whatever an earlier call left behind
    // would show in the next score.
    double score(double radiusFactor)
    {
        double best = 0;
        EXPECT_GT(testPharmacaphore(this, &best, 0, 0, 1, radiusFactor), 0);
        return best;
    }
};

TEST(PharmacophoreTest, StoresTheBestMatchAndForgetsEarlierRadiusFactors)
{
    Templated exact(0);
    EXPECT_GT(exact.score(0), 0.999);
    double score = 0, transform[16];
    // The function gets a bare pointer, so the map needs room for every template centre.
    std::vector<int> map(exact.cfdTemplate->centres.size());
    EXPECT_EQ(getAlignRotxConf(&exact, 0, &score, nullptr, nullptr, transform, map.data(), nullptr, nullptr,
                               nullptr),
              0);
    EXPECT_GT(score, 0.999);
    EXPECT_THAT(map, ElementsAre(0, 1, 2, 3, 4));
    // Only one match is stored, so index 1 is refused with 1. Null pointers stand for results that
    // are not wanted.
    EXPECT_EQ(
        getAlignRotxConf(&exact, 1, &score, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        1);

    Templated used(0.2), fresh(0.2);
    // Both objects have the same shake and so the same template. Wider radii forgive more of the
    // shake, hence the higher score at 1.4.
    EXPECT_GT(used.score(1.4), fresh.score(1));
    // If the factor 1.4 stayed in the stored radii, this second score would differ from that of
    // the object that never saw it.
    EXPECT_EQ(used.score(1), fresh.score(1));
}

TEST(PharmacophoreTest, AStructureTemplateTakesItsBestMapAndRefusesUnknownPoints)
{
    const TestMolecule molecule = fromSmiles("C(F)(Cl)Br"), image = molecule.movedRigidly();
    PlainMolecule m(molecule);
    m.runFlags3.set(RunFlag3::StructureTemplate);
    for (Vec3 point : image.xyz)
        setMmStructureTemplateCenter(&m, &point.x, 0, 0.3, 1);
    // Points are numbered from 1. The swapped map exchanges the last two substituents of a carbon
    // with four different ones, which asks for the mirror image, and the last list names a sixth
    // point where only five exist.
    const int right[] = {1, 2, 3, 4, 5}, swapped[] = {1, 2, 3, 5, 4}, beyond[] = {1, 2, 3, 4, 6};
    EXPECT_EQ(setMmStructureTemplateSegment(&m, 2, right), 0);
    EXPECT_EQ(setMmStructureTemplateMap(&m, 5, swapped), 0);
    EXPECT_EQ(setMmStructureTemplateMap(&m, 5, right), 0);
    EXPECT_EQ(setMmStructureTemplateMap(&m, 5, beyond), 5);
    EXPECT_EQ(setMmStructureTemplateMap(&m, 4, right), 3);
    // The array has five entries, so the count of 13 has to be refused before the list is read.
    EXPECT_EQ(setMmStructureTemplateSegment(&m, 13, right), 4);

    double score = 0;
    EXPECT_EQ(testPharmacaphore(&m, &score, 0, 0, 1, 0), 1);
    // Both the swapped and the right map were accepted, so a score near 1 shows that the better of
    // them was taken.
    EXPECT_GT(score, 0.999);

    setMmStructureTemplateSegment(&m, 5, beyond);
    EXPECT_THAT(outputOf([&] { EXPECT_EQ(testPharmacaphore(&m, &score, 0, 0, 1, 0), -1); }),
                HasSubstr("ERROR"));
}

TEST(PharmacophoreTest, AJobStoresTheMatchOfTheGivenGeometryOrOfTheMinimum)
{
    const Templated source(0);
    for (const char* run : {"SOPT", "OPT OPTCYCLE=200"}) {
        Job job(fromSmiles("OC(C)CC(N)CS"), std::string("MMFF94 NOSYMTRY ALIGNPH=1,4 ") + run);
        job->cfdTemplate = source.cfdTemplate;
        ASSERT_EQ(job.run(), 0) << run;
        double score = 0;
        EXPECT_EQ(getAlignRotxConf(job.get(), 0, &score, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr),
                  0)
            << run;
        // The stored match and the job's own score must be the same number, not merely close.
        EXPECT_EQ(score, job->pharmScore) << run;
        // The template is cut from the starting geometry, so SOPT fits it almost perfectly. After
        // OPT the atoms have moved, and a lower score shows that the match was made at the
        // minimum.
        if (std::string_view(run) == "SOPT")
            EXPECT_GT(score, 0.999);
        else
            EXPECT_LT(score, 0.999);
    }
}

TEST(HostQueries, RingsChargesAndTypeNames)
{
    PlainMolecule benzene(fromSmiles("C1=CC=CC=C1"));
    std::vector<int> rings(8 * 12);
    EXPECT_EQ(getMmSmallRings(&benzene, rings.data()), 0);
    // The six ring atoms come first and a -1 closes their list; only the first nine entries are
    // compared.
    EXPECT_THAT(std::vector(rings.begin(), rings.begin() + 9), ElementsAre(0, 2, 4, 6, 8, 10, -1, 0, -1));

    EXPECT_EQ(getDefFormalCharge(7, 3, 0, 0, 0, 0, 0, 1, nullptr), 1);
    char name[8];
    // Type 37 is the aromatic ring carbon of MMFF94, whose symbol is CB.
    EXPECT_EQ(loadMMFFname(37, name), 0);
    EXPECT_STREQ(name, "CB");
}

} // namespace
} // namespace zq::test
