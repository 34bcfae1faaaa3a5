// dravikx on Linux: rebuilds a chunk set from its first chunk without
// Windows (kUsage below lists the options). It writes the file into the
// current folder, or the one -C names, and reads the later chunks from the
// first chunk's folder; with no file it reads the program's own file, as
// the Windows stub does. An existing file of the output's name is replaced
// only with --force (-f), and then only by a file that has passed every
// check. The texts are those of the stub's message boxes, one per line on
// standard error; a failed run that wrote something names the partial file
// on a line of its own after them. --test and --list (CSetChecker) write
// their lines on standard output. Exit status: 0 when the file was rebuilt
// and verified (or the set would be), 1 otherwise, 2 for a command line
// that is not ours.
#include "AppendedArchive.h"
#include "Joiner.h"
#include "ExceptionBase.h"
#include "Platform.h"
#include "Repair.h"
#include "SetChecker.h"
#include "StreamFile.h"

#include <cstdio>
#include <cstring>

namespace {

class CTerminalDisplay : public IJoinerDisplay {
public:
    CTerminalDisplay(bool showProgress, bool force) : m_showProgress(showProgress), m_force(force) {}

    void SetStatus(const char* name, unsigned index) override
    {
        std::snprintf(m_status, sizeof m_status, "File chunk #%u %s", index + 1, name);
        Draw();
    }
    void UpdateProgress(unsigned written, unsigned total) override
    {
        m_percent = total ? static_cast<unsigned>(static_cast<double>(written) * 100 / total) : 100;
        Draw();
    }
    void ShowError(const char* text) override { Line(text); }
    void ShowInfo(const char* text) override { Line(text); }
    bool MayReplace(const char* name) override
    {
        if (m_force)
            return true;
        EndLine();
        std::fprintf(stderr, "%s already exists. Run again with --force to replace it.\n", name);
        return false;
    }
    // Ends the progress line, if one is shown.
    void EndLine()
    {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }

private:
    void Draw()
    {
        if (!m_showProgress || !m_status[0])
            return;
        std::fprintf(stderr, "\r%s %3u%%\x1b[K", m_status, m_percent);
        std::fflush(stderr);
        m_drawn = true;
    }
    void Line(const char* text)
    {
        EndLine();
        std::fprintf(stderr, "%s\n", text);
    }

    bool m_showProgress;
    bool m_force;
    bool m_drawn = false;
    char m_status[1024] = "";
    unsigned m_percent = 0;
};

const char kUsage[] =
    "usage: dravikx [OPTION]... [FIRST-CHUNK]\n"
    "Rebuilds a file from the chunk set whose first chunk is FIRST-CHUNK (NAME.exe;\n"
    "without one, this program's own file). The later chunks are read from the\n"
    "first chunk's folder; the file is written into the current folder.\n"
    "\n"
    "  -t, --test             check every chunk and the whole file, write nothing;\n"
    "                         with recovery files, say whether they make up for\n"
    "                         what is lost\n"
    "  -r, --repair           write the lost or damaged chunk files back from the\n"
    "                         recovery files, then the lost recovery files\n"
    "                         (FIRST-CHUNK may then be any file of the set:\n"
    "                         NAME.exe, NAME.000, NAME.R01, ...)\n"
    "  -l, --list             show the stored file's name, size and CRC-32\n"
    "  -C, --directory=DIR    write the file into DIR instead\n"
    "  -f, --force            replace an existing file once the new one is verified\n"
    "  -h, --help             show this help\n"
    "  -V, --version          show the version\n"
    "\n"
    "A missing or damaged chunk is rebuilt from the recovery files beside the\n"
    "chunks (NAME.R01, ...) when there are enough of them.\n"
    "\n"
    "Exit status: 0 done (with --test: the set would rebuild), 1 a failure,\n"
    "2 a wrong command line.\n";

// The exit codes scripts rely on.
enum ExitCode { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

struct COptions {
    bool force = false;
    bool test = false;
    bool list = false;
    bool repair = false;
    bool help = false;
    bool version = false;
    const char* directory = nullptr;
    const char* firstChunk = nullptr; // null: the program's own file
};

bool Is(const char* arg, const char* shortName, const char* longName)
{
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Options and at most one file, in any order; "--" ends the options. False,
// with what is wrong in `problem`, for a command line that is not ours.
bool ParseArguments(int argc, char** argv, COptions& options, char* problem, unsigned size)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            if (options.firstChunk) {
                PlatformFormat(problem, size, "one first chunk only: '%s'", arg);
                return false;
            }
            options.firstChunk = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
        } else if (Is(arg, "-f", "--force")) {
            options.force = true;
        } else if (Is(arg, "-t", "--test")) {
            options.test = true;
        } else if (Is(arg, "-r", "--repair")) {
            options.repair = true;
        } else if (Is(arg, "-l", "--list")) {
            options.list = true;
        } else if (Is(arg, "-h", "--help")) {
            options.help = true;
        } else if (Is(arg, "-V", "--version")) {
            options.version = true;
        } else if (Is(arg, "-C", "--directory")) {
            if (i + 1 == argc) {
                PlatformFormat(problem, size, "option '%s' needs a folder", arg);
                return false;
            }
            options.directory = argv[++i];
        } else if (std::strncmp(arg, "--directory=", 12) == 0) {
            options.directory = arg + 12;
        } else {
            PlatformFormat(problem, size, "unknown option '%s'", arg);
            return false;
        }
    }
    return true;
}

int UsageError(const char* problem)
{
    std::fprintf(stderr, "dravikx: %s\n%s", problem, kUsage);
    return kExitUsage;
}

// The lost chunks one a line, the lost recovery files one a line and how
// many they are, then what the recovery files make of it.
// True when the set would rebuild: every chunk there and adding up to the
// whole file's checksum, or the lost ones repairable and, with `decode`,
// their rebuilt data adding up too (decoded, nothing written: --repair
// writes them, and checks them as it goes).
bool ReportLoss(CSetRepair& repair, bool eachChunk, bool decode)
{
    for (unsigned i = 0; eachChunk && i < repair.GetChunkCount(); ++i) {
        if (repair.GetState(i) != CSetRepair::kSound)
            std::printf("%s: %s\n", repair.GetChunkFileName(i).Get(),
                        repair.GetState(i) == CSetRepair::kMissing ? "missing" : "damaged");
    }
    unsigned lostFiles[2] = {}; // missing, damaged
    for (unsigned number = 1; number <= repair.GetRecoveryFileCount(); ++number) {
        const CSetRepair::ChunkState state = repair.GetRecoveryState(number);
        if (state == CSetRepair::kSound)
            continue;
        ++lostFiles[state == CSetRepair::kDamaged];
        std::printf("%s: %s\n", repair.GetRecoveryFileName(number).Get(),
                    state == CSetRepair::kMissing ? "missing" : "damaged");
    }
    if (lostFiles[0] + lostFiles[1] > 0)
        std::printf("Recovery files missing: %u, damaged: %u\n", lostFiles[0], lostFiles[1]);
    const bool lost = repair.GetLostCount() > 0;
    bool addsUp = true;
    if (repair.IsRepairable() && !lost)
        addsUp = repair.AddsUpToFile();
    else if (repair.IsRepairable() && decode)
        addsUp = repair.WouldRebuild();
    if (!addsUp) {
        if (*repair.GetError())
            std::printf("%s\n", repair.GetError());
        else if (lost)
            std::printf("The lost chunks would rebuild, but the whole file's checksum would not match: a chunk "
                        "of another split is among the others, and the recovery files cannot tell which.\n");
        else
            std::printf("Every chunk passes its own checks, but the whole file's checksum does not match: "
                        "a chunk of another split is among them, and the recovery files cannot tell which.\n");
        return false;
    }
    char text[1024];
    DescribeLoss(repair, text, sizeof text);
    std::printf("%s\n", text);
    return repair.IsRepairable();
}

// --list and --test: the set read, nothing written. With recovery files,
// --test also says whether they make up for what is lost, and a set they
// would repair passes; when chunk 0 is lost, FIRST-CHUNK is another file of
// the set and the recovery files alone tell.
int Check(const char* firstChunk, const COptions& options)
{
    const CStr base = GetSetBase(firstChunk);
    CSetRepair repair(base);
    const bool recovery = options.test && !base.IsEmpty() && repair.Scan();
    // Chunk 0 lost and not to be rebuilt: the recovery files say why.
    if (options.test && *repair.GetError()) {
        std::printf("%s\n", repair.GetError());
        return kExitFailed;
    }
    if (recovery && !PlatformSameFile(firstChunk, repair.GetChunkPath(0)))
        return ReportLoss(repair, true, true) ? kExitDone : kExitFailed;
    CSetChecker checker(firstChunk, stdout, stderr);
    if (!checker.Open())
        return recovery && ReportLoss(repair, true, true) ? kExitDone : kExitFailed;
    if (options.list)
        checker.List();
    bool sound = !options.test || checker.Check();
    // What the checker finds lost, the recovery files may make up for;
    // nothing else that fails it.
    if (recovery && ReportLoss(repair, false, true))
        sound = sound || (repair.GetLostCount() > 0 && !checker.LandsOnChunk());
    return sound ? kExitDone : kExitFailed;
}

// --repair: the lost chunks written back beside the others, then the lost
// recovery files, from the whole set.
int Repair(const char* path)
{
    const CStr base = GetSetBase(path);
    if (base.IsEmpty()) {
        std::fprintf(stderr, "dravikx: '%s' is no file of a chunk set\n", path);
        return kExitFailed;
    }
    CSetRepair repair(base);
    if (!repair.Scan()) {
        std::fprintf(stderr, "%s\n", *repair.GetError() ? repair.GetError() : "No recovery files for this chunk set.");
        return kExitFailed;
    }
    if (!ReportLoss(repair, true, false))
        return kExitFailed;
    if (repair.GetLostCount() == 0 && repair.GetRecoveryLost() == 0)
        return kExitDone;
    // A write that fails under the copy of chunk 0 is trapped as the
    // joiner's are.
    struct CCall {
        CSetRepair* repair;
        bool done;
    } call = {&repair, false};
    CStr error;
    if (!RunTrapped([](void* c) {
            CCall* call = static_cast<CCall*>(c);
            call->done = call->repair->Rebuild(true, "") && call->repair->RebuildRecoveryFiles();
        }, &call, error)) {
        std::fprintf(stderr, "%s\n", error.Get());
        return kExitFailed;
    }
    // The chunks stay rebuilt when a recovery file could not be written.
    for (unsigned i = 0; i < repair.GetChunkCount(); ++i)
        if (repair.IsRebuilt(i))
            std::printf("%s: rebuilt\n", repair.GetChunkFileName(i).Get());
    for (unsigned number = 1; number <= repair.GetRecoveryFileCount(); ++number)
        if (repair.IsRecoveryRebuilt(number))
            std::printf("%s: rebuilt\n", repair.GetRecoveryFileName(number).Get());
    if (!call.done) {
        std::fprintf(stderr, "%s\n", repair.GetError());
        return kExitFailed;
    }
    return kExitDone;
}

// --test and --repair read the set outside the joiner's trap: a read that
// fails under them (a chunk cut short or removed meanwhile) ends the run with
// the stream's reason and exit status 1, as a join's does.
template <class Run>
int Trapped(Run run)
{
    struct CCall {
        Run* run;
        int code;
    } call = {&run, kExitFailed};
    CStr error;
    if (RunTrapped([](void* c) {
            CCall* call = static_cast<CCall*>(c);
            call->code = (*call->run)();
        }, &call, error))
        return call.code;
    std::fprintf(stderr, "%s\n", MessageWithoutSite(error).Get());
    return kExitFailed;
}

// `directory`: the folder -C named, or null; the kept partial file is
// named with it, so that it is found from where the command was given.
int Join(const char* firstChunk, bool force, const char* directory)
{
    CTerminalDisplay display(PlatformIsTerminal(stderr), force);
    CJoiner joiner(display, firstChunk, kLargeJoinStepBytes);
    while (!joiner.IsDone()) {
        if (!joiner.RunStep()) {
            display.EndLine();
            const char* kept = joiner.GetPartialName();
            if (*kept && directory)
                std::fprintf(stderr, "Partial file kept: %s%s%s\n", directory,
                             directory[std::strlen(directory) - 1] == '/' ? "" : "/", kept);
            else if (*kept)
                std::fprintf(stderr, "Partial file kept: %s\n", kept);
            return kExitFailed;
        }
    }
    return kExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    COptions options;
    char problem[kMaxName + 64];
    if (!ParseArguments(argc, argv, options, problem, sizeof problem))
        return UsageError(problem);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (options.version) {
        std::printf("dravikx (Dravikon) %s\n", DRAVIK_VERSION);
        return kExitDone;
    }
    CStr firstChunk = options.firstChunk ? CStr(options.firstChunk) : GetModulePath();
    // The later chunks are found beside the first one, also from another
    // current folder.
    char fullPath[4096];
    if (!FileExists(firstChunk) || !PlatformFullPath(firstChunk, fullPath, sizeof fullPath)) {
        PlatformFormat(problem, sizeof problem, "no such file: '%s'", firstChunk.Get());
        return UsageError(problem);
    }
    if (options.repair)
        return Trapped([&] { return Repair(fullPath); });
    // --test checks the set against the folder the file would go to.
    if (options.directory && !PlatformSetCurrentFolder(options.directory)) {
        PlatformFormat(problem, sizeof problem, "no such folder: '%s'", options.directory);
        return UsageError(problem);
    }
    if (options.test || options.list)
        return Trapped([&] { return Check(fullPath, options); });
    return Join(fullPath, options.force, options.directory);
}
