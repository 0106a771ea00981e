/* Files, file names, directory cleaning and the job monitor's file from C99, in a directory of their own and
 * in a child process, since some of them read or change the process's settings and environment. Each function
 * answers 0 if every check holds, or the number of the first that failed. */
#define _POSIX_C_SOURCE 200809L

#include <zqmin/zqmin.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Runs groups of file checks inside a temporary directory whose path is kept here and read by the
   helpers and checks. `useFilesInC` creates the directory and forks; the child runs the groups in
   a fixed order and passes the first failure back as its exit status, and the parent then removes
   what is left. The path has to be filled in before the fork, so that both processes know it.
   Groups leave files and settings behind for the ones after them, such as the working directory
   and the save-file flag. */
static char directory[64];

/* The buffer must hold the directory, a slash, the name and the terminator. The directory takes 20
   characters, so the 128 bytes that callers supply leave ample room for the short names used here. */
static void path(char* buffer, const char* name)
{
    sprintf(buffer, "%s/%s", directory, name);
}

/* Answers 1 on success and replaces what the file held. The result of fclose counts because
   buffered text may reach the disk, and fail to, only then. */
static int writeText(const char* name, const char* text)
{
    char where[128];
    FILE* file;
    path(where, name);
    file = fopen(where, "w");
    if (!file)
        return 0;
    fputs(text, file);
    return fclose(file) == 0;
}

/* Reads at most size - 1 bytes and ends them with a zero; longer content is cut without an error.
   Answers 0 only when the file cannot be opened. */
static int readText(const char* name, char* text, int size)
{
    char where[128];
    FILE* file;
    size_t length;
    path(where, name);
    file = fopen(where, "r");
    if (!file)
        return 0;
    length = fread(text, 1, (size_t)size - 1, file);
    text[length] = '\0';
    fclose(file);
    return 1;
}

static int exists(const char* name)
{
    char where[128];
    path(where, name);
    return access(where, F_OK) == 0;
}

static int copying(void)
{
    char a[128], b[128], text[64];
    path(a, "a.txt");
    path(b, "b.txt");
    /* The conditions run from left to right, so the source exists before it is copied and the copy
       before it is read. */
    if (!writeText("a.txt", "xy\n") || copyFile(a, b) != 0 || !readText("b.txt", text, 64) ||
        strcmp(text, "xy\n"))
        return 1;
    if (append2File(a, b) != 0 || !readText("b.txt", text, 64) || strcmp(text, "xy\nxy\n") != 0)
        return 2;
    /* The two failures differ: 1 for a source that cannot be found, 2 for a file copied onto
       itself. */
    if (copyFile("/no/such/file/at/all", b) != 1 || copyFile(a, a) != 2)
        return 3;
    return 0;
}

/* Every line end comes back as "\n". */
static int readingLines(void)
{
    char where[128], line[32];
    const char* const expected[3] = {"one\n", "two\n", "three\n"};
    FILE* file;
    int i;
    /* The text has a CR LF, a lone CR and a last line with no end at all; that last line must gain
       a "\n" too. */
    if (!writeText("lines.txt", "one\r\ntwo\rthree"))
        return 1;
    path(where, "lines.txt");
    /* Binary mode hands the CR characters over unchanged on platforms that would translate them. */
    file = fopen(where, "rb");
    if (!file)
        return 2;
    for (i = 0; i < 3; ++i)
        if (!gFGETS(line, (int)sizeof line, file) || strcmp(line, expected[i]) != 0) {
            fclose(file);
            return 3 + i;
        }
    /* The wrapper's position must agree with the library's own after mixed line ends have been
       read. */
    i = gFTELL(file) == ftell(file) ? 0 : 6;
    fclose(file);
    return i;
}

static int fileNames(void)
{
    char jobDirectory[80], resolved[256];
    FileNameContext context;
    char* name;
    int length = 0;
    FILE* input;

    /* The job directory ends in a slash, and the resolved name must begin with exactly this text. */
    sprintf(jobDirectory, "%s/", directory);
    context.jobDirectory = jobDirectory;
    context.prefix = NULL;
    context.inputName = "water.in";
    context.outputName = "water.out";
    getfilename3("INPUT", resolved, &context, (int)sizeof resolved);
    if (strncmp(resolved, jobDirectory, strlen(jobDirectory)) != 0 || !strstr(resolved, "water.in"))
        return 1;
    /* The 3 is the length of "OUT", passed separately as Fortran callers do; the call below passes
       5 for "INPUT". */
    getfilename3_("OUT", resolved, &context, &length, 3, 0);
    if (!strstr(resolved, "water.out") || length < 1)
        return 2;
    getfilename2_("INPUT", resolved, &length, 5, 0);
    if (length < 1 || resolved[0] == '\0')
        return 3;
    /* The returned name belongs to the caller, who frees it. An unknown descriptor gives NULL
       instead. */
    name = FileName(directory, "INPUT");
    if (!name || strncmp(name, directory, strlen(directory)) != 0)
        return 4;
    free(name);
    if (FileName(NULL, "NO-SUCH-DESCRIPTOR") != NULL || molsInDirectoriesByDefault() < 0 ||
        molsInDirectoriesByDefault() > 1)
        return 5;
    /* In the working directory, with the host's default names. */
    if (chdir(directory) != 0 || !writeText("input", "water\n") || !(input = openCascadingFile("INPUT")))
        return 6;
    fclose(input);
    return 0;
}

/* Mode 0 keeps nothing of a job's files; with the save-file flag cleandir keeps them. */
static int cleaning(void)
{
    if (!writeText("archive", "x\n") || !writeText("proparc", "x\n"))
        return 1;
    clean_ko_dir(directory, 0);
    if (exists("archive") || exists("proparc"))
        return 2;
    /* `cleandir` takes no directory, so the working directory is set before it is called. The
       archive is written again because the first cleaning removed it. */
    if (!writeText("archive", "x\n") || chdir(directory) != 0)
        return 3;
    setsavefileflag_();
    if (isSavefileFlagSet() != 1)
        return 4;
    cleandir();
    return exists("archive") ? 0 : 5;
}

static int monitorFile(void)
{
    struct timeval time0, total, two;
    struct rusage usage;
    /* `blank` has more room than its three blanks need, because trimming a string of nothing but
       blanks writes "NULL" over it, five bytes with the terminator. Blanks inside a string stay,
       so the other becomes "a b". */
    char line[16] = "  a b  ", blank[8] = "   ";
    const time_t now = time(NULL);
    char child[80];

    if (updateInuseKeyValue(directory, "Status", "running") != 0 ||
        appendInuseName(directory, "water") != 0 || strstr(checkInuseName(directory), "water") == NULL)
        return 1;
    if (updateInuseAnalysis(directory, "step 1") != 0 ||
        strcmp(checkInuseAnalysis(directory), "step 1") != 0 || clearInuseAnalysis(directory) != 0 ||
        strcmp(checkInuseAnalysis(directory), "step 1") == 0)
        return 2;
    /* The recorded start may differ from the clock by up to 5 seconds, since `now` was taken
       before the earlier calls. */
    if (appendInuseStartTime(directory) != 0 || checkInuseStartTime(directory, &time0) != 1 ||
        time0.tv_sec < now - 5 || time0.tv_sec > now + 5)
        return 3;
    /* The value passed in is overwritten with the new total. The first call adds 2 to nothing and
       gives 2; the second adds that 2 and gives 4. */
    two.tv_sec = 2, two.tv_usec = 0;
    if (updateInuseCpuTimeTV(directory, &two, 1) != 0 || two.tv_sec != 2)
        return 4;
    if (updateInuseCpuTimeTV(directory, &two, 1) != 0 || two.tv_sec != 4 ||
        checkInuseCpuTime(directory, &total) != 1 || total.tv_sec != 4)
        return 4;
    /* Zeroing the structure leaves 1 second of user time as the only contribution, so the total
       goes from 4 to 5. */
    memset(&usage, 0, sizeof usage);
    usage.ru_utime.tv_sec = 1;
    if (updateInuseCpuTime(directory, &usage) != 0 || checkInuseCpuTime(directory, &total) != 1 ||
        total.tv_sec != 5)
        return 5;
    /* A key that is absent answers 0 and sets the time to zero, which clears the 5 seconds left
       from the call before. */
    if (checkInuseTime(directory, "NoSuchKey:", &total) != 0 || total.tv_sec != 0)
        return 6;
    sprintf(child, "%s/child", directory);
    /* The time given comes back as the new total. */
    two.tv_sec = 2;
    /* `two` held 4 and was set back to 2, so the child's total is 2. Merging adds it to the parent
       directory's: 5 + 2 = 7. */
    if (mkdir(child, 0700) != 0 || updateInuseKeyValue(child, "Status", "done") != 0 ||
        updateInuseCpuTimeTV(child, &two, 1) != 0 || two.tv_sec != 2 ||
        mergeInuseCpuTime(directory, child) != 0 || checkInuseCpuTime(directory, &total) != 1 ||
        total.tv_sec != 7)
        return 7;
    updateMonitorAnalysisString("host");
    trimWhiteSpace(line);
    trimWhiteSpace(blank);
    if (strcmp(line, "a b") != 0 || strcmp(blank, "NULL") != 0)
        return 8;
    return 0;
}

static int subJobs(void)
{
    /* The NULL ends the list of names to leave out. */
    static const char* const exclude[] = {"skip", NULL};
    char source[80], target[80];
    sprintf(source, "%s/source", directory);
    sprintf(target, "%s/target", directory);
    if (mkdir(source, 0700) != 0 || mkdir(target, 0700) != 0 || !writeText("source/keep", "k\n") ||
        !writeText("source/skip", "s\n"))
        return 1;
    if (shallowDirCopy(source, target, exclude) != 0 || !exists("target/keep") || exists("target/skip"))
        return 2;
    /* The memory limit is read from the environment, and the last argument replaces a value
       already set. An unknown parameter answers 0. */
    setenv("KORV_TOTAL_MEMORY", "512", 1);
    if (getZQParameter("JobMaxMemoryMB") != 512 || getZQParameter("NoSuchParameter") != 0)
        return 3;
    killKODs();
    /* Pointing at an installation that does not exist makes the submission fail without starting a
       real job. */
    setenv("KORV_SUBMIT", "/no/such/installation", 1);
    if (ExecSubmit(target, 0, NULL) != SUB_JOB_FAILED)
        return 4;
    /* The semaphore has to be created before it is locked, and released before it is removed. */
    if (createInuseSemaphore() != 0)
        return 5;
    if (lockInuseSemaphore() != 0 || releaseInuseSemaphore() != 0 || removeInuseSemaphore() != 0)
        return 6;
    return 0;
}

/* Each group after the first adds its own tens, so 43 is the third check of `monitorFile`. The
   largest sum, 56, fits the 8 bits of an exit status and stays below the 200 used for signals. */
static int everyCheck(void)
{
    int failed;
    if ((failed = copying()))
        return failed;
    if ((failed = readingLines()))
        return 10 + failed;
    if ((failed = fileNames()))
        return 20 + failed;
    if ((failed = cleaning()))
        return 30 + failed;
    if ((failed = monitorFile()))
        return 40 + failed;
    if ((failed = subJobs()))
        return 50 + failed;
    return 0;
}

int useFilesInC(void)
{
    int status = 0, answer;
    pid_t child;
    /* mkdtemp rewrites the six X characters in place, so the template is copied into a writable
       array first. */
    strcpy(directory, "/tmp/zq-files-XXXXXX");
    if (!mkdtemp(directory))
        return 1;
    child = fork();
    if (child == 0) {
        /* _exit does not flush stdio buffers, so output is flushed by hand. It also skips the exit
           handlers inherited from the parent. */
        fflush(stdout);
        _exit(everyCheck());
    }
    /* 2 means that the fork or the wait failed. A child ended by a signal gives 200 plus its
       number, so signal 11 gives 211. */
    answer = child < 0 || waitpid(child, &status, 0) != child ? 2
             : WIFEXITED(status)                              ? WEXITSTATUS(status)
                                                              : 200 + WTERMSIG(status);
    clean_ko_dir(directory, 0);
    {
        /* Files come before the directories that hold them, because a directory can be removed
           only when empty. Names that an early failure left uncreated just make `remove` fail, and
           that result is ignored. */
        static const char* const names[] = {
            "a.txt",       "b.txt",       "lines.txt",    "input",  "archive", "_inuse", "source/keep",
            "source/skip", "target/keep", "child/_inuse", "source", "target",  "child"};
        char where[128];
        size_t i;
        for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
            path(where, names[i]);
            remove(where);
        }
        rmdir(directory);
    }
    return answer;
}
