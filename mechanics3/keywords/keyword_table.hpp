// The keyword language is one table of patterns and handlers. Its sections are written in the
// keywords_*.cpp files, each beside the handlers that are too long for a row.
#pragma once

#include "mechanics3/keywords/parse.hpp"

#include <array>
#include <span>
#include <string_view>

namespace zq {

struct Keyword {
    /// As for `matches`, except that a last "*" which does not follow "=" may also stand for nothing.
    std::string_view pattern;
    void (*handle)(Parse&);
};

using KeywordSection = std::span<const Keyword>;

extern const KeywordSection jobKeywords, forceFieldKeywords, dynamicsKeywords, searchKeywords, outputKeywords,
    foreignKeywords;

/// The whole table, in the order in which it is searched.
std::array<KeywordSection, 6> keywordTable();

/// The first row whose pattern matches the upper-case `word`, or null.
const Keyword* findKeyword(std::string_view word);

/// "POSTJOB:" words are looked at only after the methods and basis sets, so they have no row.
void readPostJob(Parse& p);

/// Refuses a word that names a force field this library does not have.
void refuseForceField(Parse& p);

// The commonest handlers.

template <auto... flags>
void turnOn(Parse& p)
{
    p.turnOn(flags...);
}

template <auto... flags>
void turnOff(Parse& p)
{
    p.turnOff(flags...);
}

template <auto option>
void readReal(Parse& p)
{
    p.readReal(p.opts.*option);
}

template <auto option>
void readInt(Parse& p)
{
    p.readInt(p.opts.*option);
}

inline void acceptUnlogged(Parse& p)
{
    p.routing.logged = false;
}

} // namespace zq
