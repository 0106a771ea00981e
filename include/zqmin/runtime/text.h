/* The keyword tokenizer, and the formats that give the printed output its look.
 * A buffer without a size argument needs 32 bytes. A precision above 20 counts as 20. */
#ifndef ZQMIN_RUNTIME_TEXT_H
#define ZQMIN_RUNTIME_TEXT_H

#include <zqmin/export.h>

#include <stdint.h>

/* Cuts the next KEY or KEY=value from a line, in upper case except inside a quoted value. `value` may be
 * NULL; it receives what follows the "=", unquoted. Answers the rest of the line, or NULL at its end. */
ZQ_API const char* nextKeyToken(const char* line, char* token, char* value, int size);
/* Cuts the next word, without its quotes. Answers the rest of the line, or NULL at its end. */
ZQ_API const char* nextTWord(const char* source, char* word, int size);
/* Quotes a text so that the readers above give it back. Answers 1 if it had to be cut. */
ZQ_API int zqQuoteStr(const char* text, char* buffer, char quote, int size);
/* 1 if the word matches one of the pattern's alternatives, which "|" separates. "?" is any character,
 * "*x" skips to the first x, and a final "*" needs at least one character. An upper-case letter matches
 * both cases. */
ZQ_API int tokcmp(const char* pattern, const char* word);

/* Seconds as " h:mm:ss.cc", without leading zero fields; at most 13 characters. */
ZQ_API char* sprintTime(char* buffer, double seconds);
/* A fraction with a denominator up to 8, else two decimals. */
ZQ_API void sprintFrac(char* buffer, double value);
/* Copies a text without its trailing blanks. One longer than `width` has its middle replaced by "~" and
 * gets no terminator. */
ZQ_API char* strcpysqz(char* target, const char* source, int width);
/* Local time: mode 1 as "2026-12-20 04:35:15.123", any other as "Sun Dec 20 04:35:15 2026". */
ZQ_API char* getCurDateTime(int mode, char* buffer);
ZQ_API void datestr_(char* buffer, int* length, int bufferLength);

/* Engineering notation, precision + 8 columns wide. sprintEng answers the length. */
ZQ_API int sprintEng(char* buffer, int precision, double value);
ZQ_API char* dble2eng_t(char* buffer, int precision, double value);
/* The result lasts for the next 29 calls of the same thread. */
ZQ_API char* dble2eng(int precision, double value);
/* With an SI prefix: "1.50k". A negative precision asks for a text without blanks. */
ZQ_API char* dble2Si(char* buffer, int precision, double value);
/* With a binary prefix: "1.5Ki". */
ZQ_API char* uint642SiB(char* buffer, int precision, uint64_t count);
/* The low bits of a value in groups of four; 32 bits need 40 bytes. */
ZQ_API char* bin2str(char* buffer, int bitCount, uint32_t value);
/* Shows numbers in each of the notations on standard output. */
ZQ_API void testEprints(int precision, int count, const char* const* numbers);

#endif
