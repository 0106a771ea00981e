/*
 * Exposes the keyword classifiers as plain C functions for a host program. A typical call wraps
 * its C string with textOf, hands it to a classifier of the planner and turns the result into an
 * int; text results go through writeText or writeField, which skip a null buffer. The shorter
 * variants of a call pass null for the outputs they lack, so one function holds the logic. No
 * state is kept here between calls.
 */
#include <zqmin/planner.h>

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/text.hpp"
#include "planner/basis_words.hpp"
#include "planner/level_strings.hpp"
#include "planner/method_words.hpp"
#include "planner/task_words.hpp"

#include <algorithm>
#include <iterator>

using namespace zq;

namespace {

/// For outputs whose longest text is documented, so that the host has made room.
void writeText(char* buffer, std::string_view text)
{
    if (buffer)
        copyText(buffer, text.size() + 1, text);
}

/// A positive `length` is that of a blank-padded field without a terminator.
void writeField(char* field, int length, std::string_view text)
{
    // With length 5, HF is copied as two characters and three blanks follow. Longer text is cut at
    // the field's end, and then nothing is left to fill.
    if (length <= 0)
        writeText(field, text);
    else if (field)
        std::fill(field + text.copy(field, length), field + length, ' ');
}

std::size_t fieldWidth(int length)
{
    // A negative length would turn into a huge value as std::size_t, so it becomes 0, as for a
    // terminated string.
    return std::max(length, 0);
}

} // namespace

int IsWordMethod(const char* word)
{
    return static_cast<int>(methodClassOf(textOf(word)));
}

int IsMethod(const char* word, char* className)
{
    return IsMethod4(word, className, nullptr, nullptr, nullptr);
}

int IsMethod3(const char* word, char* className, char* spin, char* suffix)
{
    return IsMethod4(word, className, spin, nullptr, suffix);
}

int IsMethod4(const char* word, char* className, char* spin, char* base, char* suffix)
{
    const MethodWord method = analyzeMethod(textOf(word));
    writeText(className, method.className);
    writeText(spin, method.spin);
    writeText(suffix, method.suffix);
    // The base is the one text raised to capitals here. transform returns the position after the
    // last character, where the terminator goes, so the buffer needs one character more than the
    // base.
    if (base)
        *std::ranges::transform(method.base, base, [](char c) { return toUpper(c); }).out = '\0';
    return static_cast<int>(method.methodClass);
}

int IsMethodLocalizable(int isOptimization, const char* word)
{
    return isLocalizable(textOf(word), isOptimization != 0);
}

int IsNMRAvailable(const char* word)
{
    return offersNmr(textOf(word));
}

int IsRamanAvailable(const char* word)
{
    return offersRaman(textOf(word));
}

int IsUVAvailable(const char* word)
{
    return offersUv(textOf(word));
}

int IsQSAR2Available(const char* word)
{
    return offersQsar2(textOf(word));
}

int IsDensityBad(int isOptimization, const char* word)
{
    return static_cast<int>(densityOffered(textOf(word), isOptimization != 0));
}

int IsBasis(const char* word)
{
    // The numbers of BasisFamily reach the host through this cast, so renumbering them changes the
    // interface. None is 0, which lets the result serve as a truth value.
    return static_cast<int>(basisFamilyOf(textOf(word)));
}

int IsPseudoAvailable(const char* word)
{
    return acceptsCorePotential(textOf(word));
}

int IsWordTask(const char* word)
{
    return IsTask(word, nullptr);
}

int IsTask(const char* word, char* taskName)
{
    const TaskWord found = analyzeTask(textOf(word));
    writeText(taskName, found.name);
    return static_cast<int>(found.task);
}

int IsOpt(const char* word)
{
    return isOptimization(taskOf(textOf(word)));
}

int IsWordPrestep(const char* word)
{
    return IsPrestep(word, nullptr);
}

int IsPrestep(const char* word, char* prestepValue)
{
    const PrestepWord found = analyzePrestep(textOf(word));
    writeText(prestepValue, found.value);
    return static_cast<int>(found.kind);
}

int IsProp(const char* word)
{
    return isPropertyWord(textOf(word));
}

const char* ListProp(int index)
{
    const auto keywords = propertyKeywords();
    // An index equal to the count passes, for it gets the empty string that ends the list; beyond
    // it or below zero the answer is null.
    if (index < 0 || index > std::ssize(keywords))
        return nullptr;
    return index == std::ssize(keywords) ? "" : keywords[index].data();
}

int IsWordGraph(const char* word)
{
    return isGraphicsWord(textOf(word));
}

// Follows the common Fortran convention: a trailing underscore, arguments by address, and the text
// lengths by value after all others, in the order of their texts.
void parselevel_(const char* level, const char* basis, char* spin, char* methodPart, char* suffix, int* kind,
                 int levelLen, int basisLen, int spinLen, int methodLen, int suffixLen)
{
    guarded([&] {
        const Level parsed = parseLevel(textOf(level, levelLen), textOf(basis, basisLen),
                                        {.basis = fieldWidth(basisLen), .method = fieldWidth(methodLen)});
        // Only a fixed-length field spells out the default, restricted spin.
        writeField(spin, spinLen, parsed.spin.empty() && spinLen > 0 ? "R" : parsed.spin);
        writeField(methodPart, methodLen, parsed.method);
        writeField(suffix, suffixLen, parsed.suffix);
        if (kind)
            *kind = static_cast<int>(parsed.kind.word);
    });
}

void prettyprintmethod_(const char* method, const char* basis, char* text, int methodLen, int basisLen,
                        int textLen)
{
    guarded([&] {
        writeField(text, textLen, levelDisplayText(textOf(method, methodLen), textOf(basis, basisLen)));
    });
}
