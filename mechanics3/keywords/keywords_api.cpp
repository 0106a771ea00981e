/*
 * Small exported helpers that test a word, name the force field and set debug printing, each
 * independent of the others.
 */
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/debug_topics.hpp"
#include "mechanics3/keywords/keyword_parser.hpp"
#include "mechanics3/keywords/settings.hpp"

#include <zqmin/keywords.h>

#include <string>

using namespace zq;

int isMMkeyword(const char* word)
{
    // The word is really parsed, on a throwaway molecule, so a known keyword whose value is
    // refused also answers 0.
    return guardedOr(0, [&] {
        MmMolecule scratch;
        return readKeys(word, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &scratch) == 0;
    });
}

int prettyMechMethodName(MmMolecule* m, char* name)
{
    if (m && !name)
        return refuseCall("prettyMechMethodName", "no buffer for the name");
    return guarded(m, [&] {
        const std::string text = recordForceFieldName(*m);
        copyText(name, MM_METHOD_NAME_SIZE, text);
        // The placeholder name is still copied to the buffer, so a caller has text to show even on
        // failure.
        return text == unnamedForceField ? Status::Failed : Status::Ok;
    });
}

int parseDebugPrint(MmMolecule* m, const char* text)
{
    return guarded(m, [&] { return text ? readDebugTopic(m->printSlots, text) : Status::Ok; });
}

void testderf_(const int*, int* status)
{
    if (status)
        *status = 0;
}
