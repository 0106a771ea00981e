/* The runtime that the engine stands on, and that a host or a job program may use as well.
 *
 * A function whose name ends in "_" takes a text as a pointer and, after its other arguments, a length. */
#ifndef ZQMIN_RUNTIME_H
#define ZQMIN_RUNTIME_H

#include <zqmin/runtime/conversions.h>
#include <zqmin/runtime/elements.h>
#include <zqmin/runtime/exit.h>
#include <zqmin/runtime/files.h>
#include <zqmin/runtime/output.h>
#include <zqmin/runtime/signals.h>
#include <zqmin/runtime/startup.h>
#include <zqmin/runtime/system.h>
#include <zqmin/runtime/text.h>

#endif
