/* The mark of an exported symbol. Everything without it stays inside the library. */
#ifndef ZQMIN_EXPORT_H
#define ZQMIN_EXPORT_H

#ifdef __cplusplus
#define ZQ_API extern "C" __attribute__((visibility("default")))
#else
#define ZQ_API extern __attribute__((visibility("default")))
#endif

/* Lets the compiler check the arguments of a printf-like function. */
#define ZQ_PRINTF_LIKE(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))

#endif
