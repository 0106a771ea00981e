/*
 * Decides from a job's property and keyword texts which extra calculations should follow the main
 * one. planProperties first judges whether a semi-empirical step suits the molecule and is still
 * needed, then lets an explicit POSTSOLVENT= word replace that judgement, and last adds mechanics
 * for a LOGP request. That order matters, because later rules overwrite earlier ones.
 */
#include "planner/property_plan.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "planner/line_editing.hpp"
#include "planner/method_words.hpp"
#include "planner/word_parts.hpp"

namespace zq {
namespace {

/// The heaviest molecule, in g/mol, that gets a semi-empirical property step.
double maximumWeight(std::string_view properties)
{
    // MAXPROPWEIGHT=450 gives 450 and a value that begins with NO lifts the limit. A value that is
    // no number gives 0, which rules out every molecule with a positive weight.
    constexpr double usualLimit = 600;
    constexpr double noLimit = 9.9e99;
    std::string_view value = wordBeginning(properties, "MAXPROPWEIGHT=");
    if (!takePrefix(value, "MAXPROPWEIGHT="))
        return usualLimit;
    return value.starts_with("NO") ? noLimit : leadingReal(value).value_or(0);
}

bool suitsSemiEmpirical(const TaskRequest& request, Engine mainEngine, std::string_view keywords,
                        std::string_view properties)
{
    // A single conformer may come from various methods, so the keywords must show whether a force
    // field is behind it.
    const bool mechanics =
        mainEngine == Engine::Mechanics ||
        (mainEngine == Engine::SingleConformer && containsAny(keywords, {" MMFF", " SYBYL", " MM4"}));
    return !mechanics && !request.unusualElements && request.molecularWeight <= maximumWeight(properties) &&
           methodClassOf(request.method) != MethodClass::Recipe;
}

/// The semi-empirical step is there for the solvation energy: needless if the job has one or wants none.
bool solventIsSettled(std::string_view keywords, std::string_view properties)
{
    if (!wordBeginning(keywords, "SOLVENT=").empty() || !wordBeginning(keywords, "ADDSOLVENT=").empty())
        return true;
    // A later SOLVENT= takes the refusal back. The search starts 4 characters on so that it cannot
    // find the SOLVENT= of the refusal itself: in "SOLVENT=NONE SOLVENT=WATER" it finds the one at
    // 13.
    const std::size_t refusal = findFirstOf(properties, {"SOLVENT=NONE", "NOSOLVENT", "NOCTSOLVENT"});
    return (refusal != notFound && properties.find("SOLVENT=", refusal + 4) == notFound) ||
           containsAny(properties, {"POSTSOLVENT=NONE", "NOPOSTSOLVENT"});
}

constexpr std::string_view postSolventKey = "POSTSOLVENT=";

/// The last POSTSOLVENT= word before any that is only the tail of another word.
std::string_view postSolventWord(std::string_view properties)
{
    std::string_view word;
    for (std::size_t at = properties.find(postSolventKey);
         at != notFound && (at == 0 || isSpace(properties[at - 1]));
         at = properties.find(postSolventKey, at + 1))
        word = leadingWord(properties.substr(at));
    return word;
}

void applyPostSolvent(PropertyPlan& plan, std::string_view word)
{
    // SM50R and SM5OR are tested first, as they would also match SM5. NONE switches off both steps
    // and leaves quantumSolvent empty; a model in neither list keeps its whole word, key included.
    const std::string_view model = word.substr(postSolventKey.size());
    plan.mechanics = model.starts_with("SM50R") || model.starts_with("SM5OR");
    plan.semiEmpirical =
        !plan.mechanics && startsWithAny(model, {"SM1", "SM2", "SM3", "SM4", "SM5", "OCT", "AQ", "HD"});
    if (!plan.mechanics && !plan.semiEmpirical && model != "NONE")
        plan.quantumSolvent = word;
}

} // namespace

PropertyPlan planProperties(const TaskRequest& request, Engine mainEngine, std::string_view keywords,
                            std::string_view properties)
{
    // A word that the old properties already had does not ask for its step again.
    const auto isNewWord = [&](std::string_view word) {
        return strwrd(properties, word) != notFound && strwrd(request.oldProperties, word) == notFound;
    };
    PropertyPlan plan;
    plan.qsar = isNewWord("DOQSAR");
    plan.t1 = isNewWord("DOT1PROP");
    plan.semiEmpirical = suitsSemiEmpirical(request, mainEngine, keywords, properties) &&
                         !solventIsSettled(keywords, properties);
    if (const std::string_view word = postSolventWord(properties); !word.empty())
        applyPostSolvent(plan, word);
    // This only adds mechanics; a semi-empirical step chosen above stays.
    if (contains(properties, "LOGP=MMFF94"))
        plan.mechanics = true;
    return plan;
}

} // namespace zq
