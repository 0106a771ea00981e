// A call of the planner with named arguments, and its script read back as the driver would.
#pragma once

#include <zqmin/planner.h>

#include "ZQUtils/utils/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zq::test {

// Joins the words with single spaces and drops leading and trailing ones, so that comparisons do
// not depend on the padding between words.
inline std::string singleSpaced(std::string_view text)
{
    std::string words;
    for (std::string_view word : splitWords(text))
        words.append(words.empty() ? "" : " ").append(word);
    return words;
}

struct PlannedJob {
    int state = 0;
    std::string script;

    struct Entry {
        std::string command, keywords;
    };

    /// Fails the test at a line that is no comment, command or keyword line of a step.
    std::vector<Entry> entries() const
    {
        std::vector<Entry> found;
        // takeLine hands over the first line and moves rest past it, which is what ends the loop.
        for (std::string_view rest = script; !rest.empty();) {
            const std::string_view line = takeLine(rest);
            if (line.starts_with("Run")) {
                // A step is three lines: the command, a keyword line that begins with a space, and
                // EndStep. The order of these statements matters, because each takeLine uses up
                // one line.
                EXPECT_TRUE(rest.starts_with(' ')) << line;
                found.push_back({std::string(line), singleSpaced(takeLine(rest))});
                EXPECT_EQ(takeLine(rest), "EndStep");
            } else if (!line.starts_with('#')) {
                // What is neither a comment nor a step must be a known command, so text that
                // breaks out of a keyword line fails here.
                EXPECT_TRUE(contains(line, "Archive") || contains(line, "Pack") || line == "UpdateGraphics" ||
                            line == "SaveDebugFiles" || line.starts_with("SetBinaryDirectory "))
                    << line;
                found.push_back({std::string(line), ""});
            }
        }
        return found;
    }

    /// The commands other than the archive's, as "Mechanics Property".
    std::string outline() const
    {
        std::string text;
        for (const auto& [command, keywords] : entries())
            if (!contains(command, "Archive"))
                text += ' ' + command.substr(command.starts_with("Run") ? 3 : 0);
        // The collected text begins with a space, which singleSpaced removes.
        return singleSpaced(text);
    }

    // Answers for the first step of that name; a script may repeat one, as RunSemiempirical for
    // "OPT HF 3-21G".
    std::string keywordsOf(std::string_view command) const
    {
        for (const Entry& entry : entries())
            if (entry.command == command)
                return entry.keywords;
        return "no such step";
    }
};

/// A job for water.
struct Job {
    // The text members are bare pointers, so the caller keeps the strings alive until plan() has
    // returned.
    const char* keywords = "";
    const char* oldKeywords = nullptr;
    const char* properties = nullptr;
    const char* oldProperties = nullptr;
    const char* graphics = nullptr; ///< their status; requests them
    const char* graphicsOptions = nullptr;
    int graphicsMode = 0;
    const char* hessian = nullptr;
    int previousStatus = 0;
    int restart = 0;
    int resumeStep = 0;
    // plan() passes 0 as the old charge and 1 as the present multiplicity, so the defaults
    // describe an unchanged molecule.
    int charge = 0;
    int oldMultiplicity = 1;

    PlannedJob plan(int capacity = 1 << 18) const
    {
        // The counts are indexed by atomic number: two of element 1, one of element 8.
        std::array<int, 103> elements{};
        elements[1] = 2;
        elements[8] = 1;
        // Filled with '?' and not with zeros, so that the terminator has to come from the planner.
        std::vector<char> script(capacity, '?');
        const int state = CmdList7(keywords, oldKeywords, properties, oldProperties, graphics != nullptr,
                                   graphics, graphicsOptions, hessian, hessian, elements.data(), charge, 1,
                                   previousStatus, restart, resumeStep, 0, oldMultiplicity, graphicsMode, 0,
                                   nullptr, nullptr, 0, script.data(), capacity);
        // With capacity 0 the vector has no element to read, hence the literal.
        return {state, capacity > 0 ? script.data() : ""};
    }
};

} // namespace zq::test
