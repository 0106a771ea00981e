/*
 * Picks the engine in two stages. namedEngine looks for words that settle it outright, and
 * engineOfMethod is asked only if none is found or the words ask for the package's own back end.
 * Either yields a Candidate, whose engine may be the general AbInitio and whose output may be
 * open; chooseEngine closes both with the help of the default back end and turns AbInitio into the
 * concrete engine.
 */
#include "planner/engine_choice.hpp"

#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <algorithm>
#include <optional>

namespace zq {
namespace {

/// Words that settle the engine. The first row with a word of the job holds.
struct EngineWords {
    std::string_view words;
    Engine engine;
    std::optional<BackEnd> backEnd = {};
};

// The order of the rows decides, not that of the words in the job: one with both DFT and G98 goes
// to G9x, since the G98 row stands higher.
constexpr EngineWords engineWords[] = {
    {"DYNCON2 DYNCON2=GRID DYNCON", Engine::ConformerList},
    {"SDYNCON", Engine::SingleConformer},
    {"CONFANAL MCONFANAL", Engine::ConformerList},
    {"SCONFANAL SLCONFANAL", Engine::SingleConformer},
    {"SUBSTRUCT", Engine::ConformerList},
    {"FLEXT1 FLEXT1=* MULTISTEPSEARCH=* MULTISTEPSEARCH", Engine::SingleConformer},
    {"ALIGN", Engine::Align},
    {"G92 G94 G98 GAUSSIAN", Engine::AbInitio, BackEnd::G9x},
    {"DFT", Engine::Dft},
    {"QCHEM QCHEM=* BIGMOLECULE BIGMOLECULE=*", Engine::AbInitio, BackEnd::QChem},
    {"SMALLMOLECULE SMALLMEMORY", Engine::AbInitio, BackEnd::Own},
    {"FASTHF=OFF", Engine::AbInitio, BackEnd::QChem},
    {"FASTHF=ON FASTHF TESTMEMORY", Engine::AbInitio, BackEnd::Own},
    {"STDECP", Engine::AbInitio, BackEnd::QChem},
    {"PSGVB JAGUAR", Engine::AbInitio, BackEnd::Psgvb},
    {"KORVANE KORVANE=*", Engine::AbInitio, BackEnd::Own},
};

/// Engine::AbInitio stands for any ab initio job here; `output` says whose engine runs it.
struct Candidate {
    Engine engine = Engine::None;
    std::optional<BackEnd> output = {};
};

constexpr Candidate qChemJob = {Engine::AbInitio, BackEnd::QChem};

bool isBeyondHartreeFock(MethodClass method)
{
    // Relies on the order of MethodClass, in which the classes placed after HartreeFock count as
    // beyond it.
    return method > MethodClass::HartreeFock;
}

Candidate namedEngine(const JobText& job)
{
    for (const auto& [words, engine, backEnd] : engineWords)
        if (std::ranges::any_of(splitWords(words), [&](std::string_view word) { return job.has(word); }))
            return {engine, backEnd};
    if (isBeyondHartreeFock(job.methodClass()) || job.hasAny({"ROHF", "LOCALIZED"}))
        return qChemJob;
    return {};
}

/// The class of the first method among the first five words.
MethodClass leadingMethodClass(std::string_view text)
{
    for (int count = 0; count < 5; ++count)
        if (const auto token = takeKeyToken(text); token && isMethodWord(token->text))
            return methodClassOf(token->text);
    return MethodClass::None;
}

Candidate engineOfMethod(const JobText& job)
{
    if (job.methodClass() == MethodClass::SemiEmpirical)
        return {Engine::SemiEmpirical};
    // Tested before the Mechanics class, so that MM2 and MM3 reach Zuz even when that class
    // applies.
    if (job.hasAny({"MM2", "MM3"}))
        return {Engine::Zuz};
    if (job.methodClass() == MethodClass::Mechanics)
        return {Engine::Mechanics};
    if (job.methodClass() == MethodClass::DensityFunctional)
        return {Engine::Dft};

    if (job.has("G:*"))
        return {Engine::AbInitio, BackEnd::G9x};
    if (job.has("T:*"))
        return {Engine::AbInitio, BackEnd::Psgvb};
    if (job.has("Q:*"))
        return qChemJob;
    // These must precede H:*, which would match them too and send H:BP to the ab initio engine
    // instead of Dft.
    if (job.hasAny({"H:SVWN", "H:LSDA/*", "H:BP", "H:PB*"}))
        return {Engine::Dft};
    if (job.has("H:*"))
        return {Engine::AbInitio, BackEnd::Own};

    const MethodClass leading = leadingMethodClass(job.text());
    if (leading == MethodClass::Mechanics)
        return {Engine::Mechanics};
    if (leading == MethodClass::SemiEmpirical)
        return {Engine::SemiEmpirical};
    // Leaves the output open unless the method is beyond Hartree-Fock, so that the default back
    // end can still decide.
    return isBeyondHartreeFock(leading) ? qChemJob : Candidate{Engine::AbInitio};
}

Engine abInitioEngineOf(BackEnd output)
{
    switch (output) {
    case BackEnd::G9x:
        return Engine::G9x;
    case BackEnd::Psgvb:
        return Engine::Psgvb;
    case BackEnd::QChem:
        return Engine::QChem;
    default:
        return Engine::AbInitio;
    }
}

} // namespace

EngineChoice chooseEngine(const JobText& job, BackEnd defaultBackEnd)
{
    const Candidate named = namedEngine(job);
    const BackEnd backEnd = named.output.value_or(defaultBackEnd);

    // Asking for the package's own engines leaves it to the method which of them runs.
    const bool methodDecides = named.engine == Engine::None || named.output == BackEnd::Own;
    Candidate chosen = methodDecides ? engineOfMethod(job) : named;
    // A job settled by the word DFT stays with Dft when the default is Own, but goes to QChem when
    // the default is QChem or DefaultChoice.
    if (chosen.engine == Engine::Dft && usesQChem(backEnd))
        chosen = qChemJob;
    // A job tagged H:* has its output set to Own and so stays, while an untagged Hartree-Fock job
    // moves to QChem.
    if (chosen.engine == Engine::AbInitio && !chosen.output && backEnd == BackEnd::DefaultChoice)
        chosen = qChemJob;

    // Judged by the named engine, as is allowsGuess below: a job that reaches Dft only through its
    // method may still have a guess.
    const bool runsItsOwnSubJobs = named.engine == Engine::ConformerList ||
                                   named.engine == Engine::SingleConformer || named.engine == Engine::Align;
    return {.engine = chosen.engine == Engine::AbInitio
                          ? abInitioEngineOf(chosen.output.value_or(BackEnd::Own))
                          : chosen.engine,
            .backEnd = chosen.output.value_or(backEnd),
            .allowsSubJobs = !runsItsOwnSubJobs,
            .allowsGuess = named.engine != Engine::Dft};
}

} // namespace zq
