// The joiner on crafted chunk sets, as the Linux joiner runs it (fuzz-joiner)
// and as the Windows stub runs it, built without C++ exceptions so that
// errors travel by longjmp (fuzz-stubjoiner). The input is the first chunk
// and the later chunk files, one after the other, each separator
// kChunkSeparator starting the next file; they are stored as f.exe, f.000,
// f.001, ... in the current folder (even sizes) or in a folder below it (odd
// sizes). A file that begins with the recovery files' magic "DR" is the
// next recovery file instead, f.R01, f.R02, ..., beside the chunks; the two
// bytes "DR" alone stand for the next chunk file, not there. The current
// folder lies three levels below a scratch folder that is watched.
// The set checker (dravikx --test) reads the same set first, through the
// same reader (ChunkSet.h): it must end too. Where the joiner rebuilds the
// file, the checker must have found the set good, or else recovery files
// are there and the joiner says which chunks it rebuilt from them. Of a set
// with recovery files that the checker finds bad, the Linux joiner rebuilds
// the file whenever dravikx --test, which asks the repair, says it would.
// Recovery files never make a set the checker finds good fail to
// join: where it does fail, it fails without them too.
// The joiner must end on its own within a bounded number of steps, create
// nothing but its one output file in the current folder (or, when it fails,
// the partial file it names), leave every other file alone (a file of the
// output's name is replaced, as the Windows stub does, only by a rebuilt
// file and never when it is a chunk the run read), and claim success only
// for a file whose size and checksum are the ones the set stores.
#include "FuzzTarget.h"
#include "ScratchFolder.h"

#include "AppendedArchive.h"
#include "ChunkFormat.h"
#include "Crc32.h"
#include "Joiner.h"
#include "LittleEndian.h"
#include "RecoveryFormat.h"
#include "Repair.h"
#include "SetChecker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kChunkSeparator[] = "\n=DRVK=\n";
const size_t kSeparatorLength = sizeof kChunkSeparator - 1;
const unsigned kMaxChunkFiles = 8;
// Each step copies up to 64 KiB or ends a chunk; a chunk whose header
// declares more than its file holds still walks its declared length in
// empty steps. Far fewer steps than this can do all that for any input
// libFuzzer makes.
const unsigned kMaxSteps = 1u << 20;

class CRecordingDisplay : public IJoinerDisplay {
public:
    std::vector<std::string> statuses, errors, infos;
    // The output's name is the one the join names at chunk 0; a lost chunk 0
    // rebuilt from the recovery files is named before it.
    void SetStatus(const char* name, unsigned index) override
    {
        statuses.push_back(std::to_string(index) + " " + name);
        if (index == 0)
            outputName = name;
    }
    void UpdateProgress(unsigned written, unsigned total) override
    {
        if (written > total)
            FuzzFailure("progress beyond the total");
    }
    void ShowError(const char* text) override { errors.push_back(text); }
    void ShowInfo(const char* text) override { infos.push_back(text); }
    bool MayReplace(const char*) override { return true; }
    // The chunk files the run went on to, by name in the chunks' folder.
    bool Read(const std::string& name) const
    {
        for (const std::string& status : statuses)
            if (status.rfind("0 ", 0) != 0 && status.substr(status.find(' ') + 1) == name)
                return true;
        return false;
    }
    std::string outputName;
};

struct CFolders {
    fs::path root;  // the scratch folder: nothing may appear here but below cwd
    fs::path cwd;   // where the joiner runs and writes, three levels below root
};

const CFolders& Folders()
{
    static CFolders folders = [] {
        CFolders f;
        f.root = FuzzScratchFolder("joiner");
        f.cwd = f.root / "up" / "up" / "run";
        fs::create_directories(f.cwd);
        return f;
    }();
    return folders;
}

std::vector<std::string> SplitPieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces(1);
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at < size;) {
        if (pieces.size() < kMaxChunkFiles && size - at >= kSeparatorLength &&
            std::memcmp(text + at, kChunkSeparator, kSeparatorLength) == 0) {
            pieces.emplace_back();
            at += kSeparatorLength;
        } else {
            pieces.back() += text[at++];
        }
    }
    return pieces;
}

// f.exe, f.000, f.001, ...: the names the split engine gives a set.
std::string ChunkName(unsigned index)
{
    char name[16] = "f.exe";
    if (index > 0)
        std::snprintf(name, sizeof name, "f.%03X", index - 1);
    return name;
}

// The files of a set by name, from the pieces of an input: chunk files and
// recovery files, each kind named in its own order.
struct CSetFiles {
    std::map<std::string, std::string> files;
    std::vector<std::string> recoveryFiles;
};

CSetFiles NameFiles(const std::vector<std::string>& pieces, const std::string& folder)
{
    const std::string magic(reinterpret_cast<const char*>(kRecoveryMagic), sizeof kRecoveryMagic);
    CSetFiles set;
    unsigned chunks = 0;
    for (const std::string& piece : pieces) {
        if (piece == magic) {
            ++chunks; // a chunk not there
        } else if (piece.rfind(magic, 0) == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "f.R%02zu", set.recoveryFiles.size() + 1);
            set.recoveryFiles.push_back(folder + name);
            set.files[folder + name] = piece;
        } else {
            set.files[folder + ChunkName(chunks++)] = piece;
        }
    }
    return set;
}

void ClearFolder(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

// The joiner writes into the current folder: the run's own while it runs,
// and back to the one libFuzzer reads and writes its corpus from after.
class CCurrentFolder {
public:
    explicit CCurrentFolder(const fs::path& folder) : m_saved(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~CCurrentFolder() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

// The file record the first chunk stores, in either form, read by the bytes
// ChunkFormat.h describes.
bool StoredRecord(const fs::path& firstChunk, unsigned& crc, uint64_t& size)
{
    CAppendedArchive archive(firstChunk.c_str());
    if (archive.GetEntryCount() < 2)
        return false;
    const unsigned length = archive.GetEntryLength(1);
    if (length != kFileRecordSize && length != kLargeFileRecordSize)
        return false;
    unsigned char record[kLargeFileRecordSize];
    archive.ReadEntry(record, 1);
    crc = GetU32(record);
    size = GetU32(record + 4);
    if (length == kFileRecordSize)
        return true;
    size |= static_cast<uint64_t>(GetU32(record + 8)) << 32;
    return GetU32(record + 12) == 0;
}

// `stored`: whether the set had a file record before the run, and which.
void CheckSuccess(const CRecordingDisplay& display, bool stored, unsigned crc, uint64_t size)
{
    if (!display.errors.empty() || display.infos.size() != 1)
        FuzzFailure("success with error texts");
    if (!stored)
        FuzzFailure("success without a file record");
    std::string output = ReadBytes(Folders().cwd / display.outputName);
    if (output.size() != size ||
        UpdateCrc32Bytewise(output.data(), static_cast<unsigned>(output.size()), 0) != crc)
        FuzzFailure("success claimed for a file that does not match the set:", display.outputName.c_str());
}

// Nothing outside the current folder; in it, nothing new but the output
// or the partial file, and no file changed unless the run succeeded and it
// bears the output's name without being a chunk the run read.
void CheckFiles(const CRecordingDisplay& display, const std::map<std::string, std::string>& before,
                bool done, const std::string& partial, const std::string& chunkFolder)
{
    const CFolders& f = Folders();
    const std::string below = "up/up/run/";
    for (const std::string& name : ListTree(f.root)) {
        std::string inRun = name.rfind(below, 0) == 0 ? name.substr(below.size()) : name;
        if (below.rfind(name + "/", 0) == 0)
            continue; // one of the folders on the way down
        if (inRun == name)
            FuzzFailure("file written outside the current folder:", name.c_str());
        if (!before.count(inRun) && inRun != display.outputName && inRun != partial)
            FuzzFailure("unexpected file written:", name.c_str());
    }
    if (done && !partial.empty())
        FuzzFailure("a partial file left after success:", partial.c_str());
    const bool mayReplace = done && !(chunkFolder.empty() && display.Read(display.outputName));
    for (const auto& [name, bytes] : before) {
        if ((name == display.outputName && mayReplace) || fs::is_directory(f.cwd / name))
            continue;
        if (!fs::exists(f.cwd / name) || ReadBytes(f.cwd / name) != bytes)
            FuzzFailure("a chunk file was changed:", name.c_str());
    }
}

// What the checker found of the set.
struct CChecked {
    bool opened, good, landsOnChunk;
};

// The joiner rebuilt a set the checker finds bad, or rebuilt chunk 0: only
// the recovery files can have made up for what is lost, and the success
// text names what they rebuilt.
void CheckRepaired(const CRecordingDisplay& display, bool recovery)
{
    if (!recovery)
        FuzzFailure("the joiner rebuilt a set that --test finds bad");
    if (display.infos.empty() ||
        display.infos.front().find("rebuilt from the recovery files") == std::string::npos)
        FuzzFailure("a repair the success text does not name");
}

// Whether dravikx --test passes a set with recovery files beside it that
// the checker does not find good: the repair's scan of the set finds what
// is lost repairable, and decoded, adding up to the whole file.
bool PassesTest(const std::string& chunkFolder, const CChecked& checked)
{
    CSetRepair repair((chunkFolder + "f").c_str());
    if (!repair.Scan() || !repair.IsRepairable())
        return false;
    const bool lost = repair.GetLostCount() > 0;
    if (checked.opened && (!lost || checked.landsOnChunk))
        return false;
    return lost ? repair.WouldRebuild() : repair.AddsUpToFile();
}

// A set the checker finds good failed to join with recovery files beside
// it: it must fail as well without them (the output's name taken, say),
// for they are only read for a chunk that is lost.
void CheckFailsWithoutRecovery(const CSetFiles& set, const std::string& partial,
                               const std::string& firstChunk)
{
    if (!partial.empty())
        fs::remove(partial);
    for (const std::string& name : set.recoveryFiles)
        fs::remove(name);
    CRecordingDisplay display;
    CJoiner joiner(display, firstChunk.c_str());
    unsigned steps = 0;
    while (!joiner.IsDone() && joiner.RunStep())
        if (++steps > kMaxSteps)
            FuzzFailure("the joiner does not end");
    if (joiner.IsDone())
        FuzzFailure("recovery files made a good set fail to join");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CFolders& f = Folders();
    ClearFolder(f.cwd);
    // Odd sizes keep the chunks in a folder of their own below the current
    // one: the output goes to the current folder, the chunks are read from
    // the first chunk's folder.
    const bool apart = size % 2 == 1;
    const std::string chunkFolder = apart ? "in/" : "";
    if (apart)
        fs::create_directories(f.cwd / "in");

    const CSetFiles set = NameFiles(SplitPieces(data, size), chunkFolder);
    std::map<std::string, std::string> before = set.files;
    for (const auto& [name, bytes] : before)
        WriteBytes(f.cwd / name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (apart)
        before["in"] = "";

    CCurrentFolder inRun(f.cwd);
    CRecordingDisplay display;
    const std::string firstChunk = chunkFolder + "f.exe";
    unsigned storedCrc = 0;
    uint64_t storedSize = 0;
    bool stored = StoredRecord(firstChunk, storedCrc, storedSize);
    CChecked checked;
    {
        std::FILE* lines = std::fopen("/dev/null", "w");
        CSetChecker checker(firstChunk.c_str(), lines, lines);
        checked.opened = checker.Open();
        checked.good = checked.opened && checker.Check();
        checked.landsOnChunk = checker.LandsOnChunk();
        std::fclose(lines);
    }
    bool done = false, firstRebuilt = false;
    std::string partial;
    {
        CJoiner joiner(display, firstChunk.c_str());
        unsigned steps = 0;
        while (!joiner.IsDone() && joiner.RunStep())
            if (++steps > kMaxSteps)
                FuzzFailure("the joiner does not end");
        done = joiner.IsDone();
        partial = joiner.GetPartialName();
        // A lost chunk 0 rebuilt from the recovery files: the join read the
        // set's record from the rebuilt copy, which lives as long as the
        // joiner.
        const std::string rebuilt = firstChunk + ".rebuilt";
        firstRebuilt = fs::exists(rebuilt);
        if (firstRebuilt)
            stored = StoredRecord(rebuilt, storedCrc, storedSize);
    }
    if (std::getenv("DRAVIK_FUZZ_VERBOSE"))
        std::fprintf(stderr, "  %s%s\n", done ? "rebuilt " : "refused: ",
                     done ? display.outputName.c_str()
                          : display.errors.empty() ? "" : display.errors.front().c_str());
    if (done)
        CheckSuccess(display, stored, storedCrc, storedSize);
    else if (display.errors.empty() || !display.infos.empty())
        FuzzFailure("a failed run without an error text");
    CheckFiles(display, before, done, partial, chunkFolder);
    if (done && (!checked.good || firstRebuilt))
        CheckRepaired(display, !set.recoveryFiles.empty());
    // On a set the checker finds bad, dravikx --test promises no more than
    // the Linux joiner does: the join rebuilds every set --test finds
    // repairable. It may rebuild one that --test doubts (recovery files of
    // unequal lengths, say): what it rebuilds, the whole file's checksum
    // has proven.
    if (kRebuildsFirstChunk && !checked.good && !set.recoveryFiles.empty() && !done &&
        PassesTest(chunkFolder, checked))
        FuzzFailure("the joiner failed on a set that --test finds repairable");
    if (!done && checked.good && !set.recoveryFiles.empty())
        CheckFailsWithoutRecovery(set, partial, firstChunk);
    return 0;
}
