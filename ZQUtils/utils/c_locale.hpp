// A host may call setlocale, after which printf would write "1,5". The library's numbers never change.
#pragma once

#include <locale.h>

namespace zq {

/// Puts the calling thread into the "C" locale for as long as it lives.
class CLocale {
public:
    CLocale() : previous_(uselocale(classic())) {}
    ~CLocale() { uselocale(previous_); }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    static locale_t classic()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
        return locale;
    }

    locale_t previous_;
};

} // namespace zq
