// Keywords of conformer searches, energy profiles, pharmacophore alignment and chains of jobs.
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/keywords/keyword_parser.hpp"
#include "mechanics3/keywords/keyword_table.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace zq {
namespace {

using enum RunFlag3;

// A finite number far above any energy difference, so comparisons with a window still work without
// a special case for no limit.
constexpr double unlimitedWindow = 9.999e31;
constexpr int unlimitedCount = 99999;
constexpr double defaultSparseCount = 5000;
constexpr std::string_view postJobPrefix = "POSTJOB:";

// The empty test must come first, because front() on an empty view is undefined. A sign is not a
// digit, so -3 gives false, and readCode and readTemperatures therefore do not take negative
// numbers.
bool beginsWithDigit(std::string_view text)
{
    return !text.empty() && isDigit(text.front());
}

/// The entry of the first pattern that `name` matches.
template <class Value, std::size_t count>
std::optional<Value> lookUp(const std::pair<std::string_view, Value> (&table)[count], std::string_view name)
{
    // The order of a table matters: NORMAL12 has to stand before NORM*, which would match it as
    // well and give Normal10.
    for (const auto& [pattern, value] : table)
        if (matches(pattern, name))
            return value;
    return std::nullopt;
}

// ---- Kinds of job

void startSearch(Parse& p, JobKind kind, double window)
{
    // Overwrites the count and the window, so callers set their own values after it:
    // buildConformerLibrary first gets 100 and then raises it to unlimitedCount. For the same
    // reason a WINDOW= read before CONFANAL is lost.
    p.m.jobKind = kind;
    p.turnOn(RunFlag::Optimize);
    p.search.maxKept = 100;
    p.search.energyWindow = window;
}

// Unlike findBestConformer, it does not set searchRequested, and its window is twice as wide.
void analyzeConformers(Parse& p)
{
    startSearch(p, JobKind::ConformerAnalysis, 10.0);
    p.turnOn(RunFlag::IsomerCheck);
    p.conformerAnalysis = true;
}

void findBestConformer(Parse& p)
{
    startSearch(p, JobKind::ConformerAnalysis, 5.0);
    p.search.searchRequested = true;
}

void buildConformerLibrary(Parse& p)
{
    startSearch(p, JobKind::Systematic, unlimitedWindow);
    // SparseByLimit changes how a later CONFSEXAMINED= is read: a positive count then becomes the
    // sample size that is preset below to 5000.
    p.turnOn(KeepAll, SparseByLimit);
    p.search.searchRequested = true;
    p.search.maxKept = unlimitedCount;
    p.search.sparseCount = defaultSparseCount;
    p.search.saveInPropArc = saved_conformers::withoutHeavyAtomHydrogens;
    p.search.pruneMethod = prune_method::dropLessCentral;
    p.search.distanceMeasure = distance_measure::ofCentres(5);
    p.search.pruneTol = 0.075;
}

std::optional<ProfileMethod> profileMethodNamed(std::string_view name)
{
    constexpr std::pair<std::string_view, ProfileMethod> names[] = {
        {"GRID", ProfileMethod::Grid},   {"TOGETHER", ProfileMethod::Together},
        {"GROUP", ProfileMethod::Group}, {"SEQ|SEQ*", ProfileMethod::Sequential},
        {"XXX", ProfileMethod::Xxx},     {"PBC_CUBE", ProfileMethod::PeriodicCube},
    };
    // A number after PBC_CUBE is taken as the method's own code, so PBC_CUBE4 gives
    // ProfileMethod{4}, with no check against the enumerators. Plain PBC_CUBE has no number and
    // goes on to the table. The prefix is taken from a copy, so lookUp still sees the whole name.
    if (std::string_view rest = name; takePrefix(rest, "PBC_CUBE") && leadingInt(rest))
        return ProfileMethod{*leadingInt(rest)};
    return lookUp(names, name);
}

void driveProfile(Parse& p)
{
    startSearch(p, JobKind::EnergyProfile, 5.0);
    // The |= keeps a request made by an earlier keyword; DYNCON adds none but does not withdraw
    // one either.
    p.search.searchRequested |= p.word == "SDYNCON";
    // Without a value the method chosen before stays, for instance the Grid that 3DPLOT sets.
    if (p.value.empty())
        return;
    if (const std::optional<ProfileMethod> method = profileMethodNamed(p.value)) {
        p.search.dynconMethod = *method;
    } else {
        ZQ_printf(" Bad value for DYNCON method '%s'\n", p.word.c_str());
        // The search has been set up by now, and a bad method name does not undo that; only the
        // verdict changes.
        p.verdict = ParseVerdict::Refused;
    }
}

// FFTEST and FFGEN* differ only in that FFTEST also requests a search. Count and window stay
// untouched, since startSearch is not used.
void fitForceField(Parse& p)
{
    p.m.jobKind = JobKind::ForceFieldFit;
    p.turnOn(RunFlag::Optimize);
    p.search.dynconMethod = ProfileMethod::Grid;
    p.search.searchRequested |= p.word == "FFTEST";
}

/// A limit on the conformers examined becomes the size of the sample.
void chooseSparseCount(SearchSettings& search)
{
    // With no sample size yet and a limit of 300, the sample becomes 300 and the limit is reset to
    // 0, so that it does not apply a second time.
    const bool fromLimit = search.sparseCount == 0 && search.maxExamined > 0;
    search.sparseCount = fromLimit ? std::exchange(search.maxExamined, 0) : defaultSparseCount;
}

void readSearchMethod(Parse& p)
{
    constexpr std::pair<std::string_view, JobKind> names[] = {
        {"MONTE|MONTE*|MC", JobKind::MonteCarlo},
        {"SYST|SYST*|THO|THO*|SPARS|SPARS*", JobKind::Systematic},
        {"REREAD", JobKind::Reread},
        {"ROTATEON|ROTATEON*", JobKind::RotationTest},
    };
    const std::optional<JobKind> kind = lookUp(names, p.value);
    // An unknown method is only reported: the kind of job stays, and the parse does not fail.
    if (!kind) {
        ZQ_printf("Unknown conformational method '%s'.\n", p.value.c_str());
        return;
    }
    p.m.jobKind = *kind;
    // SPARS, THO and SYST all lead to Systematic, so the kind no longer shows which word was
    // given. The extra settings have to be chosen from the text again.
    if (startsWithIgnoreCase(p.value, "SPARS"))
        chooseSparseCount(p.search);
    if (startsWithIgnoreCase(p.value, "THO")) {
        p.turnOn(KeepAll, Thorough);
        p.search.energyWindow = unlimitedWindow;
    }
}

void readSparseCount(Parse& p)
{
    p.m.jobKind = JobKind::Systematic;
    // Zero and negative counts are rejected, and the sample and the limit then stay as they were.
    // The kind of job has already become Systematic by this point.
    if (p.uncheckedReal() <= 0)
        return p.rejectValue(ParseVerdict::Error);
    p.search.sparseCount = p.uncheckedReal();
    // The sample size replaces the limit, so an earlier CONFSEXAMINED= does not cut the sample
    // further.
    p.search.maxExamined = 0;
}

void requestQuantumProperty(Parse& p)
{
    p.m.jobKind = JobKind::QuantumProperty;
    p.search.searchRequested = true;
    p.turnOff(RunFlag::Optimize);
    p.turnOn(RunFlag::NoArchive);
    // Only the name after the prefix is passed on, so the word itself is shortened here. The table
    // pattern DOPROP_* guarantees that the prefix is there to erase.
    p.word.erase(0, std::string_view("DOPROP_").size());
    p.routing.passedOn = true;
}

void requestDryRun(Parse& p)
{
    p.turnOn(DryRun);
    p.search.searchRequested = true;
}

// ---- Limits, windows and pruning

void readExaminedCount(Parse& p)
{
    const int count = p.uncheckedInt();
    // SparseByLimit is set by SLCONFANAL, so CONFSEXAMINED=200 sets the sample only when it comes
    // after that keyword; otherwise it sets the limit. Zero and negative counts go to the limit in
    // either case.
    if (count > 0 && p.has(SparseByLimit))
        p.search.sparseCount = count;
    else
        p.search.maxExamined = count;
}

// Turns the share to be kept into an energy window. For 90 percent the fraction is 0.9, ln(0.1) is
// about -2.303, and -2.303 * -0.5925 * 3.4 gives a window of about 4.64.
void readKeptPercentage(Parse& p)
{
    constexpr double roomTemperatureRT = 0.592453865, safetyFactor = 3.4;
    const double fraction = p.uncheckedReal() / 100;
    p.search.keptFraction = fraction;
    // At 100 percent or more the logarithm would have a zero or negative argument, so the window
    // becomes unlimited instead.
    p.search.energyWindow =
        fraction < 1 ? std::log(1 - fraction) * -roomTemperatureRT * safetyFactor : unlimitedWindow;
}

// Each setting that could still drop a conformer by window, count, matches or fraction is opened,
// so limits read earlier no longer hold. maxExamined is not among them and stays.
void keepAll(Parse& p)
{
    p.turnOn(KeepAll);
    p.search.energyWindow = unlimitedWindow;
    p.search.maxKept = unlimitedCount;
    p.search.pruneMethod = prune_method::byEnergy;
    p.search.maxMatches = 0;
    p.search.keptFraction = 0;
}

// A keyword without a value picks withoutValue, one that begins with a digit gives its number, and
// anything else leaves the setting alone and is rejected with the verdict the caller chose. The
// number is not checked against the known codes.
void readCode(Parse& p, int& setting, int withoutValue, ParseVerdict onBadValue = ParseVerdict::Error)
{
    if (p.value.empty())
        setting = withoutValue;
    else if (beginsWithDigit(p.value))
        setting = p.uncheckedInt();
    else
        p.rejectValue(onBadValue);
}

void readPruneMethod(Parse& p)
{
    // The window is opened before the value is looked at, so it stays open even when the method is
    // then refused.
    p.search.energyWindow = unlimitedWindow;
    // Words such as NONE must be caught here, because readCode accepts only values that begin with
    // a digit.
    if (p.value.starts_with("NO"))
        p.search.pruneMethod = prune_method::none;
    else
        readCode(p, p.search.pruneMethod, prune_method::byEnergy, ParseVerdict::Refused);
}

void readDistanceMeasure(Parse& p)
{
    readCode(p, p.search.distanceMeasure, distance_measure::torsions);
}

void readSavedConformers(Parse& p)
{
    readCode(p, p.search.saveInPropArc, saved_conformers::withoutHeavyAtomHydrogens);
}

void readFitSteps(Parse& p)
{
    // Commas and semicolons become blanks in p.value itself, so code that reads the value later
    // sees the changed text.
    std::ranges::replace_if(
        p.value, [](char c) { return c == ',' || c == ';'; }, ' ');
    std::string_view rest = p.value;
    // Steps for which no number is left keep their old values: 0.5,0.1 changes the first two and
    // no others.
    for (double& step : p.search.genSteps)
        step = takeReal(rest).value_or(step);
}

void readTemperatures(Parse& p)
{
    p.search.startTemperature = p.uncheckedReal();
    // The end temperature changes only when a digit follows the comma: 500,300 sets both, while
    // 500 and 500, leave the old end in place.
    if (const std::string_view second = p.afterComma().value_or(""); beginsWithDigit(second))
        p.search.endTemperature = leadingReal(second).value_or(0);
}

void findBoltzmannAverage(Parse& p)
{
    p.turnOn(FindBoltzmannAverage);
    // The factor applies to the window as it stands now. After SCONFANAL, 5.0 becomes 7.5, and
    // giving the keyword twice makes it 11.25. A WINDOW= read later replaces the product.
    p.search.energyWindow *= 1.5;
}

// Both steps that could move the atoms are switched off, whereas RIGIDCONFSTEPS turns off Optimize
// alone.
void keepRigid(Parse& p)
{
    p.turnOff(RunFlag::Optimize);
    p.turnOn(NoMechPreopt);
}

/// The first choice holds, so a user's keyword wins over the preferences that are read after it.
void readRuleSet(Parse& p)
{
    constexpr std::pair<std::string_view, RuleSet> names[] = {
        {"NORMAL12", RuleSet::Normal12}, {"NORM|NORM*", RuleSet::Normal10},
        {"TRIM|TRIM*", RuleSet::Trim},   {"THOR|THOR*|THOU|THOU*|EXHA|EXHA*", RuleSet::Thorough},
        {"NOH|NOH*", RuleSet::NoH},      {"FULL", RuleSet::Full},
    };
    RuleSet& rules = p.search.ruleSet;
    // A second choice is dropped without a message and without being checked, so even a bad value
    // passes once a rule set is chosen.
    if (rules != RuleSet::NotChosen)
        return;
    if (p.value.empty())
        rules = RuleSet::NoH;
    else if (p.uncheckedInt() > 0)
        rules = RuleSet{p.uncheckedInt()};
    else if (const std::optional<RuleSet> named = lookUp(names, p.value))
        rules = *named;
    else
        p.rejectValue(ParseVerdict::Refused);
}

// ---- Pharmacophores

/// "a" or "a,b"; what is not given stays.
void readIntPair(const Parse& p, int& first, int& second)
{
    // With 3 only the first number changes; with 3,7 both do. A comma with nothing readable after
    // it sets the second to 0.
    if (!p.value.empty())
        first = p.uncheckedInt();
    if (const std::optional<std::string_view> rest = p.afterComma())
        second = leadingInt(*rest).value_or(0);
}

void alignToPharmacophore(Parse& p)
{
    p.turnOn(RunFlag2::AlignPharmacophore);
    // A bare keyword resets both numbers. With a value, readIntPair changes only what is given, so
    // ALIGNPH=2 keeps the option set before.
    if (p.value.empty())
        p.opts.alignMode = p.opts.alignOption = 0;
    readIntPair(p, p.opts.alignMode, p.opts.alignOption);
}

void testAlignment(Parse& p)
{
    p.turnOn(RunFlag2::AlignPharmacophore);
    // The defaults must be in place before the pair is read, because readIntPair leaves missing
    // numbers alone. The pair goes to option and test, not to the mode: TESTALIGN=2,5 gives mode
    // 1, option 2 and test 5.
    p.opts.alignMode = p.opts.alignTest = 1;
    p.opts.alignOption = 0;
    readIntPair(p, p.opts.alignOption, p.opts.alignTest);
}

// Takes back the flag and the numbers that alignToPharmacophore and testAlignment set, so a later
// TESTALIGN or ALIGNPH starts from zeros.
void stopAligning(Parse& p)
{
    p.turnOff(RunFlag2::AlignPharmacophore);
    p.opts.alignMode = p.opts.alignOption = p.opts.alignTest = 0;
}

void readScaleSteps(Parse& p)
{
    // Steps from an earlier keyword are wiped first, so those not given are 1.0 and not left over.
    p.opts.pharmScaleSteps.fill(1.0);
    std::string_view rest = p.value;
    for (double& step : p.opts.pharmScaleSteps) {
        const double number = takeReal(rest).value_or(0);
        // Zero, a missing number and an unreadable one all end the list: 2,0,3 gives 2 and then
        // 1.0 for the rest, and the 3 is not reached.
        if (number == 0)
            return;
        step = number;
        if (!takePrefix(rest, ","))
            return;
    }
}

void usePharmacophore(Parse& p)
{
    p.turnOn(PharmacophoreAlign, PharmacophoreTest);
    p.opts.alignMode = 1;
}

void readMatchLimit(Parse& p)
{
    // Only positive numbers are stored as a limit. ALL, NONE and zero, also written as 000, all
    // store 0, as keepAll does; a negative number or another word is refused.
    if (p.uncheckedInt() > 0)
        p.search.maxMatches = p.uncheckedInt();
    else if (matches("ALL|NONE|0|0*", p.value))
        p.search.maxMatches = 0;
    else
        p.rejectValue(ParseVerdict::Refused);
}

// ---- A mechanics search, refined by two quantum post jobs

struct MultiStepSearch {
    // These defaults hold for whatever the keyword's value leaves out. The first three counts
    // follow the order of the value, with examined as the fourth number.
    int kept = 6;
    int keptLast = 2;
    int toleranceLevel = 1;
    int examined = 1000;
    std::string lastMethod = "T1";

    // Builds the words for the whole chain. From the first POSTJOB: on there are no blanks, so
    // both later steps travel as a single word, with commas for blanks and ~ for =, which
    // readPostJob turns back one step at a time.
    std::string keywords() const
    {
        std::string line =
            strprintf("SCONFANAL MMFF CONFSEXAMINED=%d PRINTLEV=2 CONFSKEPT=%d ", examined, kept);
        line += "POSTJOB:HF/6-31G*";
        // Level 0 asks for the tightest limits and level 1 for looser ones. Any other level adds
        // nothing, so the tolerances are then left to the job itself.
        if (toleranceLevel == 0)
            line += ",TOLG~0.0003,TOLB~.0012,TOLE~1.0e-6";
        else if (toleranceLevel == 1)
            line += ",TOLG~0.0006,TOLB~.0050,TOLE~1.0e-4";
        // The count is padded to five digits, so 2 is written as 00002. rewriteLastStepCount finds
        // it by exactly that width, so the two must change together.
        appendf(line, ",CONFSKEPT~%05d,POSTJOB:%s,TOLG~0.0003", keptLast, lastMethod.c_str());
        return line;
    }
};

// Blanks would split the method into several keywords, so each becomes a comma: a method B3LYP
// 6-31G* turns into B3LYP,6-31G*. The text is cut to 100 characters first, so a blank left at the
// cut is removed with the trailing commas.
std::string asPostJobWord(std::string_view method)
{
    constexpr std::size_t longest = 100;
    std::string word(trimLeft(method).substr(0, longest));
    std::ranges::replace_if(word, isSpace, ',');
    // When nothing but commas is left, find_last_not_of returns npos, and adding 1 wraps to 0,
    // which empties the word.
    word.erase(word.find_last_not_of(',') + 1);
    return word;
}

void searchInSteps(Parse& p)
{
    MultiStepSearch plan;
    // Numbers that are missing leave their defaults: 10,3 sets kept to 10 and keptLast to 3, with
    // level 1 and 1000 examined. At most nine digits are read for each, which always fits a 32-bit
    // int.
    scanText(p.value.c_str(), "%9d,%9d,%9d,%9d", &plan.kept, &plan.keptLast, &plan.toleranceLevel,
             &plan.examined);
    // The method moves to the last step and is emptied here, so this mechanics run does not keep
    // it. FLEXT1 leaves both the method and the default T1 as they are.
    if (p.word.starts_with("MULTISTEPSEARCH") && !p.opts.qmMethod.empty())
        plan.lastMethod = asPostJobWord(std::exchange(p.opts.qmMethod, {}));
    // The generated words are parsed at once, in the middle of the user's keywords, so those that
    // follow can still change what was set.
    ignoreStatus(parseGeneratedKeywords(p.m, plan.keywords(), p.cycles),
                 "fixed words; the method text goes on as a post-job word");
    p.afterGeneratedText = true;
}

// Works on the text already collected for the sub-job, so the keyword has to come after the one
// that created the chain. By then readPostJob has turned the comma and ~ around CONFSKEPT into a
// blank and =, which is the form the key looks for.
void rewriteLastStepCount(Parse& p)
{
    constexpr std::string_view key = " CONFSKEPT=";
    constexpr std::size_t digits = 5;
    std::string& keys = p.m.subJobKeys;
    for (std::size_t at = keys.find(key); at != std::string::npos; at = keys.find(key, at + 1)) {
        // Without a non-digit after the number, end is npos and the width test fails, so keys[end]
        // is not read beyond the text.
        const std::size_t start = at + key.size(), end = keys.find_first_not_of("0123456789", start);
        // Only a five-digit count followed by a blank is the padded one: CONFSKEPT=00002 is taken,
        // while CONFSKEPT=6 is skipped and the search goes on.
        if (end == start + digits && keys[end] == ' ') {
            // Written with the same padding, so 4 becomes 00004 and a later keyword of this kind
            // can find the count again.
            keys.replace(start, digits, strprintf("%05d", p.uncheckedInt()));
            return;
        }
    }
    if (keys.empty())
        ZQ_printf(" Problem with FLEXT1_STEP3 keyword (a)\n");
    else
        ZQ_printf(" Problem with FLEXT1_STEP3 keyword\n");
    p.verdict = ParseVerdict::Refused;
}

// clang-format off
constexpr Keyword section[] = {
    // Kinds of job
    {"CONFANAL",                          analyzeConformers},
    {"SCONFANAL",                         findBestConformer},
    {"SLCONFANAL",                        buildConformerLibrary},
    {"DYNCON|SDYNCON|DYNCONMETHOD=*",     driveProfile},
    {"3DPLOT",                            [](Parse& p) { p.search.dynconMethod = ProfileMethod::Grid; }},
    {"FFTEST|FFGEN*",                     fitForceField},
    {"SEARCHMETHOD=*|CMETHOD=*|METHOD=*", readSearchMethod},
    {"SPARSE=*",                          readSparseCount},
    {"DOPROP_*",                          requestQuantumProperty},
    {"DRYRUN|EXECUTE=SINGLEC*",           requestDryRun},

    // Limits and windows
    {"MAXCONFS=*|MAXCONF=*|CONFSKEPT=*|FLEXT1_STEP2=*|FHF=*",
                               [](Parse& p) { p.search.maxKept = p.uncheckedInt(); }},
    {"MAXITR=*|MAXITER=*|MAXITERS=*|MAXITRS=*|FLEXT1_STEP1=*",
                               [](Parse& p) { p.search.maxExamined = p.uncheckedInt(); }},
    {"MCCONFS=*",              [](Parse& p) { p.search.maxExamined = -p.uncheckedInt(); }},
    {"CONFSEXAMINED=*",        readExaminedCount},
    {"WINDOW=*",               [](Parse& p) { p.search.energyWindow = p.uncheckedReal(); }},
    {"WINDOWKJ=*|MAXENERGY=*", [](Parse& p) { p.search.energyWindow = p.uncheckedReal() / kJPerKcal; }},
    {"CONFSPERCENTKEPT=*",     readKeptPercentage},
    {"KEEPALL",                keepAll},
    {"KEEPDEGE*",              turnOn<KeepDegenerate>},
    {"GENSTEPS=*",             readFitSteps},
    {"STARTTEMPERATURE=*",     readTemperatures},
    {"FINDBOA*",               findBoltzmannAverage},
    {"SKIPBOA*",               turnOff<FindBoltzmannAverage>},

    // Pruning and storing
    {"PRUNEMETHOD|PRUNEMETHOD=*",         readPruneMethod},
    {"DISTANCEMEASURE|DISTANCEMEASURE=*", readDistanceMeasure},
    {"PRUNETOL=*|PRUNETOLERANCE=*",       [](Parse& p) { p.search.pruneTol = p.uncheckedReal(); }},
    {"SAVEINPROPARC|SAVEINPROPARC=*",     readSavedConformers},
    {"PARALLELRUN|PARALLELRUN=*",         turnOn<ParallelRun>},

    // Stereo checks, and what a search does with a candidate
    {"TRACK_CHIRAL=N*",                           turnOn<IgnoreChirality>},
    {"TRACK_CHIRAL=Y*",                           turnOff<IgnoreChirality>},
    {"TRACK_DOUBLE=N*",                           turnOn<IgnoreDoubleBonds>},
    {"TRACK_DOUBLE=Y*",                           turnOff<IgnoreDoubleBonds>},
    {"TRACK_3CHIRAL|TRACK_3CHIRAL=Y*",            turnOn<TrackThreeCoordinate>},
    {"TRACK_3CHIRAL=N*",                          turnOff<TrackThreeCoordinate>},
    {"IGNORESP*",                                 turnOn<IgnoreStereoProblems>},
    {"TRACKSP*",                                  turnOff<IgnoreStereoProblems>},
    {"IGNORENOE|IGNORENOES",                      turnOn<IgnoreNoes>},
    {"MATCHENANTIOMER",                           turnOn<MatchEnantiomer>},
    {"KEEPENANTIOMER",                            turnOff<MatchEnantiomer>},
    {"NOMECHPREOPT",                              turnOn<NoMechPreopt>},
    {"DOMECHPREOPT",                              turnOff<NoMechPreopt>},
    {"RIGIDONLY",                                 keepRigid},
    {"RIGIDCONFSTEPS",                            turnOff<RunFlag::Optimize>},
    {"SKIPPROP*",                                 turnOn<SkipProperties>},
    {"DOPROPS",                                   turnOff<SkipProperties>},
    {"IGNORE_USERSEL*|IGNOREUSERSEL*",            turnOn<IgnoreUserSelection>},
    {"CONF_SELECTION_RULE|CONF_SELECTION_RULE=*", readRuleSet},

    // Pharmacophores
    {"ALIGNPH*",          alignToPharmacophore},
    {"TESTALIGN*",        testAlignment},
    {"NOCFDALIGN",        stopAligning},
    {"PHARMSCALESTEPS=*", readScaleSteps},
    {"USEPHAR*",          usePharmacophore},
    {"USESTRUCT*",        turnOn<PharmacophoreAlign, PharmacophoreTest, StructureTemplate>},
    {"MINSCORE=*",        readReal<&MmJobOpts::minScore>},
    {"MAXMATCHES=*",      readMatchLimit},

    // Chains of jobs
    {"FLEXT1|FLEXT1=*|MULTISTEPSEARCH|MULTISTEPSEARCH=*", searchInSteps},
    {"FLEXT1_STEP3=*|FT1=*",                              rewriteLastStepCount},
};
// clang-format on

} // namespace

constinit const KeywordSection searchKeywords = section;

// Unpacks one step of a chain and marks it to be passed on. It is not in the table above, so its
// caller must make sure that the word begins with POSTJOB:, as the prefix is erased by length
// alone.
void readPostJob(Parse& p)
{
    p.turnOn(PostJob);
    p.word.erase(0, postJobPrefix.size());
    p.routing.passedOn = true;

    // A further post job stays one word, for the job before it to unpack.
    const std::size_t ownLength = std::min(p.word.find(postJobPrefix, 1), p.word.size());
    // After the prefix is erased, HF/6-31G*,TOLG~0.0006,POSTJOB:T1,TOLG~0.0003 becomes HF 6-31G*
    // TOLG=0.0006 POSTJOB:T1,TOLG~0.0003. The comma before the inner POSTJOB: still belongs to
    // this step and turns into the blank that separates the two.
    for (char& c : std::span(p.word).first(ownLength)) {
        if (c == '/' || c == ';' || c == ',')
            c = ' ';
        else if (c == '~')
            c = '=';
    }
}

} // namespace zq
