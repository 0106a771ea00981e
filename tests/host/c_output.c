/* Output, formats, clocks and memory from C99. The output goes to a callback of the host's, which keeps it
 * for the checks; formats are checked against the examples of their header. Each function answers 0 if every
 * check holds, or the number of the first that failed. */
#include <zqmin/zqmin.h>

#include <stdio.h>
#include <string.h>

/* Text piles up here until the first byte is set to zero again, so a search finds whatever has
   been printed since the last clearing, not just the latest call's output. */
static char captured[8192];

static int keep(const char* text)
{
    /* The count leaves room for the terminator strncat adds. Once the buffer is full, further text
       is cut off without an error, since the answer stays 0. */
    const size_t used = strlen(captured);
    strncat(captured, text, sizeof captured - used - 1);
    return 0;
}

static int closeWorker(int worker, int mode)
{
    /* Both arguments go into the answer, so worker 3 with mode 1 gives 31 and a swapped pair would
       give 13. */
    return 10 * worker + mode;
}

static int stopWith(int code)
{
    return code + 100;
}

static int shows(const char* text)
{
    return strstr(captured, text) != NULL;
}

static int printThroughTheCallback(void)
{
    const double value = 1.5;
    const float single = 2.5f;
    const int seven = 7, code = 3;

    captured[0] = '\0';
    KOSetOutputCB(keep);
    if (!isKOOutputSet() || ZQ_printf("%d|%s", 42, "x") != 4 || strcmp(captured, "42|x") != 0)
        return 1;
    if (ZQGenericStdout("<plain>") != 0 || !shows("<plain>"))
        return 2;
    /* The trailing numbers are the string lengths: nine counts the three blanks after "a line",
       which must be gone from the output. */
    println_("a line   ", 9);
    prints_("[piece]", 7);
    printd_("(%5.2f)", &value, 7);
    printi_("{%d}", &seven, 4);
    if (!shows("a line\n") || !shows("[piece]") || !shows("( 1.50)") || !shows("{7}"))
        return 3;
    printe_("%10.3e", &value, 6);
    printes_("%10.3e", &single, 6);
    prettyStubbed("here.c", 12, "someRoutine", "not yet");
    prettyDebug("here.c", 13, "someRoutine", "%d", 5);
    if (!shows("STUBBED:") || !shows("DEBUG:") || !shows("1.500") || !shows("2.500"))
        return 4;
    zq_backtrace_();

    KOSetThrdOutputCloseCB(closeWorker);
    KOSetExitCB(stopWith);
    if (KOThrdOutputClose(3, 1) != 31 || KO_GLB_EXIT(5) != 105 || FORT_EXIT(&code) != 103)
        return 5;
    KOSetThrdOutputCloseCB(NULL);
    KOSetExitCB(NULL);
    if (KOThrdOutputClose(3, 1) != 0 || KO_GLB_EXIT(5) != 0)
        return 6;

    /* Without a callback the length is still answered, 7 for "dropped", but nothing may reach the
       buffer. */
    KOSetOutputCB(NULL);
    captured[0] = '\0';
    if (ZQ_printf("dropped") != 7 || captured[0] != '\0')
        return 7;
    /* Leaves a printing callback installed for the functions that run next, whose output is not
       captured. */
    KOSetOutputCB(unixPrintOut);
    return unixPrintOut("") >= 0 ? 0 : 8;
}

static int formats(void)
{
    char buffer[64], token[32], value[32];
    const char* rest;
    int length = 0;

    /* A negative precision leaves out the blanks that pad the text to its width. */
    if (strcmp(dble2Si(buffer, -2, 1500), "1.50k") != 0 ||
        strcmp(dble2Si(buffer, 2, 1500), "   1.50k") != 0 ||
        strstr(uint642SiB(buffer, 1, 1536), "1.5Ki") == NULL)
        return 1;
    /* 3723.5 is 3600 + 2 * 60 + 3.5, hence 1:02:03.50. */
    if (strcmp(sprintTime(buffer, 3723.5), " 1:02:03.50") != 0)
        return 2;
    sprintFrac(buffer, 0.375);
    if (strcmp(buffer + strspn(buffer, " "), "3/8") != 0)
        return 3;
    /* Three blanks and the eight characters of 1.500e+3 make 11; the three variants must give the
       same text. */
    if (sprintEng(buffer, 3, 1500) != 11 || strcmp(buffer, "   1.500e+3") != 0 ||
        strlen(dble2eng_t(value, 3, 1500)) != 11 || strcmp(dble2eng(3, 1500), value) != 0 ||
        strcmp(buffer, value) != 0)
        return 4;
    if (strlen(getCurDateTime(1, buffer)) != 23 || buffer[4] != '-' || buffer[10] != ' ' || buffer[19] != '.')
        return 5;
    datestr_(buffer, &length, (int)sizeof buffer);
    if (length < 1)
        return 6;
    rest = nextKeyToken("opt optcycle=5", token, value, (int)sizeof token);
    if (strcmp(token, "OPT") != 0 || !rest)
        return 7;
    /* The first answer points at the unread remainder. The second token keeps its "=5" while value
       holds the part after the sign, and a further call on the spent text must answer null. */
    rest = nextKeyToken(rest, token, value, (int)sizeof token);
    if (strcmp(token, "OPTCYCLE=5") != 0 || strcmp(value, "5") != 0 || nextKeyToken(rest, token, value, 32))
        return 8;
    if (!nextTWord("\"a b\" c", token, (int)sizeof token) || strcmp(token, "a b") != 0)
        return 9;
    {
        static const char* const numbers[] = {"1500", "0.25"};
        testEprints(3, 2, numbers);
    }
    return 0;
}

static int clocksAndMemory(void)
{
    const int one = 1, zero = 0, words = 4, budget = 1 << 20;
    unsigned char bytes[8];
    double before, cpu;
    void* block;
    FILE* stream;

    cpu = cputime_();
    if (!(cpu >= 0) || !(systime_() >= 0) || kotim_() - cpu > 0.5 || kotim_() < cpu)
        return 1;
    before = elaptime_();
    ZQsleep(2);
    zqsleep_(&one);
    complainw_(&zero);
    if (!(before > 0) || elaptime_() - before < 0.025)
        return 2;
    /* Filling with 0xff first makes a cleared byte visible, and byte 3 shows that a count of one
       does not run on past byte 2. */
    memset(bytes, 0xff, sizeof bytes);
    do_bzero_(&one, bytes);
    dobzero_(&one, bytes + 1);
    do_bzero__(&one, bytes + 2);
    if (bytes[0] != 0 || bytes[2] != 0 || bytes[3] != 0xff)
        return 3;
    block = memget_(&words);
    if (!block || memfre_(&block) != 0)
        return 4;
    block = memgetdbg_(&words);
    memfre_(&block);
    block = memgrab_(&words, "block", &zero);
    memfre_(&block);
    if (komemq_() != 0 || readmaxmemory_(&words) < 1)
        return 5;
    /* 64 * budget is 2^26, which still fits an int. The answer may not shrink as the budget grows. */
    if (maxbfnc(budget) < 9 || maxbfnc(budget) > maxbfnc(64 * budget) || maxbfnc(64 * budget) > 301 ||
        maxbfn_(&budget) != maxbfnc(budget))
        return 6;
    printMemFactors();
    printmemfactors_();
    printFinalTime("Job", 3);
    stream = tmpfile();
    if (!stream)
        return 7;
    printFinalTime2("Step", 4, stream);
    /* The position must be read before the stream is closed; above 0 it proves that text was
       written. */
    before = (double)ftell(stream);
    fclose(stream);
    return before > 0 ? 0 : 8;
}

int printFormatAndCountInC(void)
{
    int failed = printThroughTheCallback();
    if (failed)
        return failed;
    if ((failed = formats()))
        return 100 + failed;
    if ((failed = clocksAndMemory()))
        return 200 + failed;
    return 0;
}
