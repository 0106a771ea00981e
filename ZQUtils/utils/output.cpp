/*
 * Sends the engine's text to one replaceable callback, which starts as unixPrintOut and so writes
 * to stdout. ZQ_printf formats into a bounded buffer and printText cuts a long text into pieces,
 * and both hand the result to ZQGenericStdout. The callbacks for a worker's closing output and for
 * an exit start as null, and until one is set its caller just answers 0.
 */
#include "ZQUtils/utils/output.hpp"

#include "ZQUtils/utils/text.hpp"

#include <zqmin/records/status.hpp>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<ZQOutputCallback> OutputCB{unixPrintOut};
std::atomic<ZQThreadCloseCallback> ThrdOutputCloseCB{nullptr};
std::atomic<ZQStopCallback> ExitCB{nullptr};

} // namespace

void zq::printText(std::string_view text)
{
    // 5000 characters go out as pieces of 2045, 2045 and 910.
    for (std::size_t start = 0; start < text.size(); start += longestMessage) {
        char piece[longestMessage + 1];
        copyText(piece, sizeof piece, text.substr(start));
        ZQGenericStdout(piece);
    }
}

int ZQ_printf(const char* format, ...)
{
    if (!format)
        return 0;
    char text[zq::longestMessage + 1];
    text[0] = '\0';
    std::va_list values;
    va_start(values, format);
    const int length = zq::vformatInto(text, format, values);
    va_end(values);
    ZQGenericStdout(text);
    return length;
}

long ZQGenericStdout(const char* text)
{
    // Loaded once, so that another thread setting null between the test and the call cannot make
    // this call a null pointer.
    const ZQOutputCallback callback = OutputCB;
    return callback && text ? callback(text) : 0;
}

int unixPrintOut(const char* text)
{
    const std::string_view piece = zq::textOf(text);
    if (piece.empty())
        return 0;
    const std::size_t written = std::fwrite(piece.data(), 1, piece.size(), stdout);
    // A lone character other than a space, such as a dot or a line feed, appears at once instead
    // of waiting in the buffer.
    if (piece.size() == 1 && piece != " ")
        std::fflush(stdout);
    return static_cast<int>(written);
}

void KOSetOutputCB(ZQOutputCallback callback)
{
    OutputCB = callback;
}

int isKOOutputSet()
{
    return OutputCB != nullptr;
}

void KOSetThrdOutputCloseCB(ZQThreadCloseCallback callback)
{
    ThrdOutputCloseCB = callback;
}

long KOThrdOutputClose(int worker, int mode)
{
    const ZQThreadCloseCallback callback = ThrdOutputCloseCB;
    return callback ? callback(worker, mode) : 0;
}

void KOSetExitCB(ZQStopCallback callback)
{
    ExitCB = callback;
}

long KO_GLB_EXIT(int code)
{
    const ZQStopCallback callback = ExitCB;
    return callback ? callback(code) : 0;
}

long FORT_EXIT(const int* code)
{
    return KO_GLB_EXIT(code ? *code : zq::code(zq::Status::Failed));
}

void zq_backtrace_() {}
