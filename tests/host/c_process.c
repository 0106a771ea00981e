/* The exit path, signals, start-up and the trace from C99. Whatever changes the state of the process runs in
 * a child of its own, and the child's exit status is the answer of its checks. Each function answers 0 if
 * every check holds, or the number of the first that failed. */
#define _POSIX_C_SOURCE 200809L

#include <zqmin/zqmin.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* 0 if the child's checks all held, its own nonzero answer, or 200 plus the signal that ended it. */
static int inChild(int (*body)(void))
{
    int status = 0;
    const pid_t child = fork();
    if (child < 0)
        return 199;
    if (child == 0) {
        fflush(stdout);
        _exit(body());
    }
    if (waitpid(child, &status, 0) != child)
        return 198;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

static int seen[16], seenCount;

static int noteExit(int status, char* message)
{
    (void)message;
    if (seenCount < 16)
        seen[seenCount++] = status;
    return 0;
}

/* In a host's process every exit call returns once the callback has seen it. */
static int exitCallsReturnInAHost(void)
{
    const int eight = 8, nine = 9;
    static const int expected[6] = {5, 6, 7, 8, 9, 1};
    int i;
    ZQSetExitCB(noteExit, 0);
    setPrettyExitCodes("Host", 0);
    exitZQc(5, "five");
    exitZQf(6, "%s", "six");
    exitZQ(7, "seven", 0, 0, 0, NULL);
    exitzq_(&eight);
    exitzqs_(&nine, "nine", 4);
    coreZQf_("host.c", 12, "%d", 1);
    if (seenCount != 6 || insideZQexit() != 0)
        return 1;
    for (i = 0; i < 6; ++i)
        if (seen[i] != expected[i])
            return 2;
    return 0;
}

static int lastMoments;

static void lastMoment(void)
{
    ++lastMoments;
}

/* Made by the parent; the children work in it, and the parent removes it with what they leave there. */
static char jobDirectory[64];

static int enterJobDirectory(void)
{
    return chdir(jobDirectory) == 0;
}

static void removeJobDirectory(void)
{
    static const char* const leftovers[] = {"ret_code", "output", "input"};
    char path[96];
    size_t i;
    for (i = 0; i < sizeof leftovers / sizeof leftovers[0]; ++i) {
        sprintf(path, "%s/%s", jobDirectory, leftovers[i]);
        remove(path);
    }
    rmdir(jobDirectory);
}

/* A job program that ran initZQ2 ends at an exit call, with the status given, and leaves its return code. */
static int jobProgramEnds(void)
{
    char program[] = "prog";
    char* argv[2];
    argv[0] = program;
    argv[1] = NULL;
    if (!enterJobDirectory())
        return 1;
    ZQSetPutkCB(lastMoment);
    zqsetputkcb_(lastMoment);
    initZQ2(1, argv);
    exitZQc(4, "four");
    return 2; /* not reached */
}

/* initZQ4 keeps argv[0] and the arguments that start-up does not use. */
static int startUpKeepsTheRest(void)
{
    char program[] = "prog", option[] = "-d", extra[] = "extra";
    char* argv[5];
    char** rest = NULL;
    int restCount = 0;
    argv[0] = program, argv[1] = option, argv[2] = jobDirectory, argv[3] = extra, argv[4] = NULL;
    initZQ4(4, argv, &restCount, &rest);
    if (restCount != 2 || strcmp(rest[0], "prog") != 0 || strcmp(rest[1], "extra") != 0)
        return 2;
    return 0;
}

/* With mode -1 a job program writes no file, and its exit calls return. */
static int quietStartUp(void)
{
    char program[] = "prog";
    char* argv[2];
    const int mode = -1;
    argv[0] = program;
    argv[1] = NULL;
    if (!enterJobDirectory() || (remove("ret_code") != 0 && access("ret_code", F_OK) == 0))
        return 1;
    initZQ6(1, argv, NULL, NULL, -1, "Quiet");
    exitZQc(3, "three");
    if (access("ret_code", F_OK) == 0)
        return 2;
    dumpZQ_BE_globals(NULL);
    dumpzqbeglobals_();
    /* These start up again from the command line that the system holds, in the same directory. */
    initzq_fort_(&mode, "L", 1);
    initzq_();
    return 0;
}

static int handled;

static void countSignal(int number)
{
    (void)number;
    ++handled;
}

/* A deferred signal arrives once, when its deferral ends. */
static int deferredSignals(void)
{
    signal(SIGUSR1, countSignal);
    safetySignal(SIGUSR1);
    if (isSignalSaftied(SIGUSR1) != 1)
        return 1;
    raise(SIGUSR1);
    handleSoftDelay(SIGUSR1);
    if (handled != 0)
        return 2;
    if (unsafetySignal(SIGUSR1) < 1 || handled != 1 || isSignalSaftied(SIGUSR1) != 0)
        return 3;
    if (lastZqSig() != SIGUSR1 || lastZqSig() != 0)
        return 4;
    if (unsafetySignal(0) != -1 || unsafetySignal(SIGUSR2) != -2)
        return 5;
    safetyterm_();
    unsafetyterm_();
    abortonsig_();
    return do_soft_kill_() == 0 ? 0 : 6;
}

static int finishRequests, termNumber;

static void noteFinishRequest(int kind, int count, void* userData)
{
    finishRequests += kind == 1 && count >= 1 && userData == &finishRequests;
}

static void noteTerm(int number)
{
    termNumber = number;
}

static int requestsAndTerminations(void)
{
    setFinRequestCB(&finishRequests, noteFinishRequest);
    catchZQ_FIN(SIGUSR2);
    if (finishRequests != 1 || !earlyFinRequest() || !zqfinreq_())
        return 1;
    ZQSetExitCB(noteExit, 0);
    ZQSetTermCB(noteTerm);
    catchZQ_TERM(SIGTERM);
    return termNumber == SIGTERM && seenCount == 1 ? 0 : 2;
}

/* The handler of fatal signals reports and ends the job; in a host its exit returns. */
static int fatalSignalHandler(void)
{
    ZQSetExitCB(noteExit, 0);
    catchAndDumpSignal(SIGUSR1);
    handleSignal(SIGUSR1);
    return seenCount == 1 ? 0 : 1;
}

static int loadingLibraries(void)
{
    char buffer[32];
    FILE* words = NULL;
    char name[] = "/tmp/zq-words-XXXXXX";
    char program[] = "prog";
    char** argv = (char**)malloc(2 * sizeof(char*));
    int argc = 1, descriptor, i;

    if (syncZQUtilsGlobals(NULL) != 21 || syncZQUtilsGlobals("no-such-library-at-all") != 22)
        return 1;
    if (LoadLibrar_ZQ("no-such-library-at-all") != NULL ||
        GetProcAddress_ZQ(LoadLibrar_ZQ("libm.so.6"), "cos") == NULL)
        return 2;
    if (setZQInitGlobals(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                         NULL) != 0)
        return 3;
    getCpuDir(buffer);
    /* An argument file adds its words after the position given. */
    descriptor = mkstemp(name);
    if (descriptor < 0 || !argv || !(words = fdopen(descriptor, "w")))
        return 4;
    fputs("alpha beta\n", words);
    fclose(words);
    argv[0] = program;
    argv[1] = NULL;
    if (insertArgv(&argv, &argc, 0, name) != 0 || argc != 3 || strcmp(argv[1], "alpha") != 0 ||
        strcmp(argv[2], "beta") != 0)
        return 5;
    for (i = 1; i < argc; ++i)
        free(argv[i]);
    free(argv);
    remove(name);
    return insertArgv(&argv, &argc, 0, "/no/such/argument/file") == 1 ? 0 : 6;
}

static char kept[4096];

static int keep(const char* text)
{
    strncat(kept, text, sizeof kept - strlen(kept) - 1);
    return 0;
}

static int stopWith(int code)
{
    return code + 1;
}

static int traceAndEngineCallbacks(void)
{
    char line[256] = "";
    FILE* trace;
    MMSetOutputCB(keep);
    if (!isMMOutputSet())
        return 1;
    privateIO("<private>");
    if (strstr(kept, "<private>") == NULL)
        return 2;
    MMSetExitCB(stopWith);
    MMSetThrdOutputCloseCB(closeThreadOutput);
    if (KO_GLB_EXIT(4) != 5 || closeThreadOutput(3, 0) != 0)
        return 3;
    if (!enterJobDirectory())
        return 4;
    if (openDebugTrace(NULL) != 0 || DebugTraceMM("<traced>\n") < 0)
        return 5;
    closeDebugTrace();
    if (reopenDebugTrace(NULL) != 0)
        return 6;
    DebugTraceMM("<again>\n");
    closeDebugTrace();
    trace = fopen("output", "r");
    if (!trace)
        return 7;
    while (fgets(line, sizeof line, trace) && !strstr(line, "<again>"))
        ;
    fclose(trace);
    return strstr(line, "<again>") ? 0 : 8;
}

static int runEachChild(void)
{
    int failed;
    if ((failed = inChild(exitCallsReturnInAHost)))
        return failed;
    if ((failed = inChild(jobProgramEnds)) != 4)
        return 300 + failed;
    if ((failed = inChild(startUpKeepsTheRest)))
        return 600 + failed;
    if ((failed = inChild(quietStartUp)))
        return 900 + failed;
    if ((failed = inChild(deferredSignals)))
        return 1200 + failed;
    if ((failed = inChild(requestsAndTerminations)))
        return 1500 + failed;
    if ((failed = inChild(fatalSignalHandler)))
        return 1800 + failed;
    if ((failed = inChild(loadingLibraries)))
        return 2100 + failed;
    if ((failed = inChild(traceAndEngineCallbacks)))
        return 2400 + failed;
    return 0;
}

int runTheProcessPartsInC(void)
{
    int failed;
    strcpy(jobDirectory, "/tmp/zq-host-XXXXXX");
    if (!mkdtemp(jobDirectory))
        return 1;
    failed = runEachChild();
    removeJobDirectory();
    return failed;
}
