// dravik, the console splitter: parse the command line, run one split, and
// turn the outcome into a text and an exit code.

#include "ParseSize.h"
#include "SplitCmdLine.h"
#include "SplitterListener.h"

#include "ExceptionBase.h"
#include "Platform.h"
#include "RecoveryEncoder.h"
#include "RecoveryFormat.h"
#include "RecoveryWriter.h"
#include "Splitter.h"
#include "Str.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Exit codes scripts can rely on (listed in the README).
const int kExitSplit = 0;  // the split ended normally; also --help, --version
const int kExitFailed = 1; // an engine or stream error ended it, "Operation aborted." too
const int kExitUsage = 2;  // command-line error or -?: nothing was split

void WriteBanner()
{
    std::fprintf(stderr, "Dravikon - September 2002\n");
    std::fprintf(stderr, "%s\n", "Copyright (C) 2002-2026 The Dravikon developers");
    std::fprintf(stderr, "%s\n\n", "https://dravikon.example.org");
}

void WriteUsage(CSplitCmdLine& cmdLine)
{
    std::printf("%s\n", cmdLine.GetErrorText());
    std::printf("Usage:\n");
    std::printf("%s\n", cmdLine.GetUsage(true));
}

void WriteRecoveryCount(unsigned count)
{
    std::printf("Produced %u recovery file%s.\n", count, count > 1 ? "s" : "");
}

// What is asked for instead of a split: --help or --version, the words
// every tool answers. -? stays the argument set's own help.
enum InfoRequest { kNoRequest, kHelpRequest, kVersionRequest };

InfoRequest FindInfoRequest(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return kHelpRequest;
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0)
            return kVersionRequest;
    }
    return kNoRequest;
}

// The usage as -? shows it, then what it cannot name without changing it.
void WriteHelp(CSplitCmdLine& cmdLine)
{
    std::printf("Usage:\n");
    std::printf("%s\n", cmdLine.GetUsage(true));
    std::printf("Sizes may also end with (g)igabytes: 4G is the largest chunk, 4294967295 bytes.\n");
    std::printf("-r=N writes N recovery files (1 to %u) after the chunks: any N lost or damaged\n"
                "     files of the set rebuild. Dravik BigFile.zip 1.44M -r=2\n",
                kMaxRecoveryFiles);
    std::printf("-h or --help shows this help, -V or --version the version.\n");
}

// -o naming a folder (an existing one, or any name that ends with a
// separator) puts the chunks into it, named after the input. Without -o they
// land in the current folder.
CStr GetOutputBase(const char* output, const char* input)
{
    CStr name = GetFileName(input);
    if (!*output)
        return name;
    const size_t length = std::strlen(output);
    const char last = output[length - 1];
    const bool drives = PlatformHasDrives();
    const bool separator = last == '/' || (drives && last == '\\');
    if (!separator && !PlatformIsFolder(output))
        return CStr(output);
    CStr base(output);
    // "C:" is the current folder of drive C: its files follow without a
    // separator.
    if (!separator && !(drives && length == 2 && last == ':'))
        base += drives ? "\\" : "/";
    base += name;
    return base;
}

// The error's text (its message, then the throw site) and two empty lines;
// a hint goes at the end of the message.
void WriteEngineError(const CExceptionBase& e, const char* hint)
{
    const char* text = e.GetText();
    const char* site = std::strchr(text, '\n');
    if (!hint || !site) {
        std::printf("%s\n\n\n", text);
        return;
    }
    std::printf("%.*s %s%s\n\n\n", static_cast<int>(site - text), text, hint, site);
}

int Split(const CSplitCmdLine& cmdLine)
{
    try {
        // Standard input has no name of its own: -o gives it, and a folder
        // named by -o gives none (the engine says so).
        const bool fromStdin = std::strcmp(cmdLine.GetInput(), kStandardInput) == 0;
        CStr outputBase = GetOutputBase(cmdLine.GetOutput(), fromStdin ? "" : cmdLine.GetInput());
        bool lowered = false;
        unsigned chunkSize = ParseSize(cmdLine.GetSize(), &lowered);
        if (lowered)
            std::fprintf(stderr, "The size %s is above the largest chunk: chunks of %u bytes.\n",
                         cmdLine.GetSize(), chunkSize);
        // Recovery files are computed as the chunks are written where their
        // shards fit in memory and the split reads its input once, else from
        // the input read again after the chunks: not standard input, which
        // is read once.
        const unsigned recoveryCount = cmdLine.GetRecoveryCount();
        const bool encodeAlong = recoveryCount > 0 && CRecoveryEncoder::Fits(chunkSize, recoveryCount);
        if (fromStdin && recoveryCount > 0 && !encodeAlong) {
            std::printf("Recovery files of standard input need chunks of %u bytes or fewer with "
                        "-r=%u: standard input is read once.\n\n\n",
                        static_cast<unsigned>(CRecoveryEncoder::kMemoryBound / (2 * recoveryCount)),
                        recoveryCount);
            return kExitUsage;
        }
        CSplitter splitter(chunkSize, cmdLine.GetInput(), outputBase);
        if (fromStdin)
            std::printf("Splitting standard input...\n");
        else
            std::printf("Splitting file %s...\n", splitter.GetInputPath());
        CSplitterListener listener(cmdLine.GetOverwrite(), PlatformIsTerminal(stdout));
        std::unique_ptr<CRecoveryEncoder> encoder;
        if (encodeAlong) {
            encoder.reset(new CRecoveryEncoder(splitter, recoveryCount, listener));
            splitter.SetDataSink(encoder.get());
        }
        splitter.Split(listener);
        unsigned count = splitter.GetChunkCount();
        std::printf("\nProduced %u file%s.\n", count, count > 1 ? "s" : "");
        if (encoder && encoder->Finish()) {
            WriteRecoveryCount(encoder->GetFileCount());
        } else if (recoveryCount > 0) {
            CRecoveryWriter writer(splitter, recoveryCount);
            writer.Write(listener);
            WriteRecoveryCount(writer.GetFileCount());
        }
        return kExitSplit;
    } catch (const CSplitterException& e) {
        // The way out that only this front end offers.
        WriteEngineError(e, e.GetCode() == CSplitterException::errNameIsChunk
                                ? "Name the set otherwise with -o=NAME."
                                : nullptr);
        return kExitFailed;
    } catch (const CExceptionBase& e) {
        // Stream errors (a full disk while writing).
        WriteEngineError(e, nullptr);
        return kExitFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const InfoRequest request = FindInfoRequest(argc, argv);
    if (request == kVersionRequest) {
        std::printf("dravik (Dravikon) %s\n", DRAVIK_VERSION);
        return kExitSplit;
    }
    WriteBanner();
    CSplitCmdLine cmdLine(PlatformHasDrives());
    if (request == kHelpRequest) {
        WriteHelp(cmdLine);
        return kExitSplit;
    }
    if (!cmdLine.Parse(argc, argv) || cmdLine.GetHelp()) {
        WriteUsage(cmdLine);
        return kExitUsage;
    }
    if (cmdLine.GetRecoveryCount() == kBadRecoveryCount) {
        std::printf("Recovery files: give a number from 1 to %u.\n\n\n", kMaxRecoveryFiles);
        return kExitUsage;
    }
    return Split(cmdLine);
}
