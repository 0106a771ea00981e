/*
 * Applies one PRINT_ keyword at a time to the three topic slots and their single argument.
 * readDebugTopic splits the text into name and level, drops any earlier entry of the topic and
 * then adds it again unless the level is 0. Two rules tie the helpers together: used slots come
 * first with the free ones behind them, and the argument belongs to the topic in the first slot.
 */
#include "mechanics3/keywords/debug_topics.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/tokenizer.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace zq {
namespace {

struct NamedTopic {
    const char* pattern;
    PrintTopic topic;
};

// These ask for an action and are handled before the slots are changed, so neither is ever stored.
constexpr PrintTopic clearAll{-1}, help{-2};

// The first matching row wins, and the report of full slots likewise shows the first pattern of a
// topic, "SIM" for the simulation.
constexpr NamedTopic namedTopics[] = {
    {"CLEAR", clearAll},
    {"SYMMETRY", PrintTopic::Symmetry},
    {"CHARGES", PrintTopic::Charges},
    {"SIM", PrintTopic::Simulation},
    {"SIM*", PrintTopic::Simulation},
    {"BRSELECT", PrintTopic::BondSelection},
    {"RINGS", PrintTopic::Rings},
    {"PCG", PrintTopic::Pcg},
    {"FF", PrintTopic::ForceField},
    {"GEOM", PrintTopic::Geometry},
    {"HELP", help},
};

std::optional<PrintTopic> topicNamed(std::string_view name)
{
    for (const auto& [pattern, topic] : namedTopics)
        if (matches(pattern, name))
            return topic;
    return std::nullopt;
}

/// 0 to 127, or any hexadecimal number after "X" or "0X".
std::optional<int> levelFrom(std::string_view text)
{
    if (takePrefix(text, "X") || takePrefix(text, "0X")) {
        unsigned level = 0;
        std::from_chars(text.data(), text.data() + text.size(), level, 16);
        // Levels run from 1 to 256 and wrap beyond that: X100 is 256 and stays, X101 is 257 and
        // becomes 1.
        return level == 0 ? 0 : static_cast<int>((level - 1) % 256) + 1; // the argument is one byte
    }
    const std::optional<int> level = leadingInt(text);
    // An empty optional compares less than any number, so text without a number fails the first
    // test.
    return level >= 0 && level <= 127 ? level : std::nullopt;
}

void listTopics()
{
    ZQ_printf("\n  Listing of PRINT_* keywords:\n");
    for (const auto& [pattern, topic] : namedTopics)
        ZQ_printf("     PRINT_%-16s     %3d\n", pattern, static_cast<int>(topic));
    ZQ_printf("\n");
}

void reportFullSlots(const PrintSlots& slots, const std::string& text)
{
    ZQ_printf(" Only 3 'PRINT_' keywords allowed (%s) [ ", text.c_str());
    for (PrintTopic topic : slots.topics)
        if (const auto* row = std::ranges::find(namedTopics, topic, &NamedTopic::topic);
            row != std::end(namedTopics))
            ZQ_printf(" %s ", row->pattern);
    ZQ_printf(" ]\n");
}

void removeTopic(PrintSlots& slots, PrintTopic topic)
{
    // Must precede the removal, which moves another topic to the front.
    if (slots.topics.front() == topic)
        slots.argument = 0;
    // Closes the gap: taking B out of A, B, C leaves A, C, None.
    std::ranges::fill(std::ranges::remove(slots.topics, topic), PrintTopic::None);
}

Status addTopic(PrintSlots& slots, PrintTopic topic, int argument, const std::string& text)
{
    if (slots.topics.back() != PrintTopic::None) {
        reportFullSlots(slots, text);
        return tooManyTopics;
    }
    // Placed behind the used slots, so the front topic keeps its argument.
    if (argument == 0) {
        *std::ranges::find(slots.topics, PrintTopic::None) = topic;
        return Status::Ok;
    }
    if (slots.argument != 0) {
        ZQ_printf(" Only one 'PRINT_' keyword may have an argument (%s)\n", text.c_str());
        return secondTopicArgument;
    }
    // The last slot is known to be free, so moving the others back by one loses nothing.
    slots = {{topic, slots.topics[0], slots.topics[1]}, argument};
    return Status::Ok;
}

} // namespace

Status readDebugTopic(PrintSlots& slots, std::string_view text)
{
    takePrefix(text, "_");
    if (!text.empty() && isDigit(text.front()))
        text.remove_prefix(1);
    // Kept whole for the messages, as the parsing below uses up the text.
    const std::string request(text);

    const std::optional<PrintTopic> topic = topicNamed(takeUntil(text, '='));
    const std::optional<int> level = contains(request, "=") ? levelFrom(text) : 1;
    // Tested before the name, so an unknown name with a bad level is reported for its level.
    if (!level) {
        ZQ_printf(" Bad argument for PRINT_%s \n", request.c_str());
        return badTopicArgument;
    }
    if (!topic) {
        ZQ_printf(" Unrecognized Printing keyword PRINT_%s \n", request.c_str());
        return Status::Failed;
    }
    if (topic == help) {
        listTopics();
        return Status::Failed;
    }
    if (topic == clearAll) {
        slots = {};
        return Status::Ok;
    }
    removeTopic(slots, *topic);
    // The stored argument is one less than the level: "GEOM" and "GEOM=1" store 0, "GEOM=5" stores
    // 4.
    return level == 0 ? Status::Ok : addTopic(slots, *topic, *level - 1, request);
}

} // namespace zq
