// The split engine, run inside this test program, which carries a small stub
// packed in by dravik-pack at build time.
#include "AppendedArchive.h"
#include "ChunkFormat.h"
#include "Crc32.h"
#include "LittleEndian.h"
#include "Platform.h"
#include "RecoveryEncoder.h"
#include "RecoveryFormat.h"
#include "RecoveryWriter.h"
#include "ReedSolomon.h"
#include "Splitter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif
#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
// The files fsync was asked to flush, by their full paths. This program's
// own fsync stands in front of the C library's (the engine is linked into
// it), so a test sees what the engine flushed, and when.
std::vector<std::string> g_flushed;

extern "C" int fsync(int fd)
{
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path);
    if (length > 0)
        g_flushed.emplace_back(path, static_cast<size_t>(length));
    return static_cast<int>(syscall(SYS_fsync, fd));
}
#endif

namespace {

std::string Stub()
{
    CAppendedArchive self(GetModulePath());
    std::string stub(self.GetEntryLength(0), '\0');
    self.ReadEntry(&stub[0], 0);
    return stub;
}

unsigned Crc(const std::string& bytes)
{
    return UpdateCrc32Bytewise(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
}

// Writes every call down as a line and answers the questions from queues
// (true when a queue runs empty).
class CRecorder : public ISplitterListener {
public:
    std::vector<std::string> calls;
    std::deque<bool> existsAnswers, problemAnswers;

    void OnChunkStart(unsigned index) override { Log("start " + std::to_string(index)); }
    void OnChunkDone(unsigned index, unsigned length) override
    {
        Log("done " + std::to_string(index) + " " + std::to_string(length));
    }
    bool OnProblem(int kind) override
    {
        Log("problem " + std::to_string(kind));
        return Answer(problemAnswers);
    }
    bool OnFileExists(const char* path) override
    {
        Log(std::string("exists ") + path);
        return Answer(existsAnswers);
    }
    void OnProgress(unsigned done, unsigned position, unsigned total) override
    {
        Log("progress " + std::to_string(done) + " " + std::to_string(position) + " " +
            std::to_string(total));
    }

private:
    void Log(const std::string& line) { calls.push_back(line); }
    static bool Answer(std::deque<bool>& answers)
    {
        if (answers.empty())
            return true;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// The listener calls the documented sequence predicts: one progress report per
// write through the wrapper, with the count before the write, the chunk
// file's size after it and the total.
class CExpected {
public:
    explicit CExpected(unsigned total) : m_total(total) {}
    std::vector<std::string> calls;

    void Start(unsigned index, unsigned position)
    {
        calls.push_back("start " + std::to_string(index));
        m_position = position;
    }
    void Write(unsigned length)
    {
        m_position += length;
        calls.push_back("progress " + std::to_string(m_done) + " " + std::to_string(m_position) +
                        " " + std::to_string(m_total));
        m_done = std::min(m_done + length, m_total);
    }
    void Data(unsigned length)
    {
        for (unsigned at = 0; at < length; at += 16384)
            Write(std::min(16384u, length - at));
    }
    void Done(unsigned index, unsigned length, unsigned doneAfter)
    {
        calls.push_back("done " + std::to_string(index) + " " + std::to_string(length));
        m_done = doneAfter;
    }

private:
    unsigned m_total, m_done = 0, m_position = 0;
};

struct CChunk {
    std::string nextName;
    unsigned crc, length, index;
    std::string data;
};

// Reads a chunk set back by the format alone, independently of the engine.
struct CParsedSet {
    std::string stub, fileName, record, data;
    unsigned fileCrc = 0, fileSize = 0;
    std::vector<CChunk> chunks;
    std::vector<size_t> fileSizes;
};

unsigned U32At(const std::string& bytes, size_t at)
{
    return GetU32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

CParsedSet ParseSet(const fs::path& first)
{
    CParsedSet set;
    CAppendedArchive archive(first.string().c_str());
    EXPECT_EQ(archive.GetEntryCount(), 5u);
    std::vector<std::string> entries;
    for (unsigned i = 0; i < archive.GetEntryCount(); ++i) {
        EXPECT_EQ(archive.GetEntryName(i), "DATA" + std::to_string(i));
        std::string bytes(archive.GetEntryLength(i), '\0');
        archive.ReadEntry(&bytes[0], i);
        entries.push_back(bytes);
    }
    if (entries.size() != 5)
        return set;
    set.stub.assign(archive.GetHead(), archive.GetHeadLength());
    set.fileName = entries[0].substr(0, entries[0].size() - 1);
    EXPECT_EQ(entries[0].back(), '\0');
    set.record = entries[1];
    set.fileCrc = U32At(entries[1], 0);
    set.fileSize = U32At(entries[1], 4);
    set.chunks.push_back({entries[2].substr(0, entries[2].size() - 1), U32At(entries[3], 0),
                          U32At(entries[3], 4), U32At(entries[3], 8), entries[4]});
    set.fileSizes.push_back(fs::file_size(first));
    set.data = entries[4];
    while (set.data.size() < set.fileSize) {
        fs::path path = first.parent_path() / set.chunks.back().nextName;
        std::string bytes = ReadFileBytes(path);
        size_t nul = bytes.find('\0');
        if (nul == std::string::npos || nul + 13 > bytes.size()) {
            ADD_FAILURE() << "bad chunk " << path;
            break;
        }
        set.chunks.push_back({bytes.substr(0, nul), U32At(bytes, nul + 1), U32At(bytes, nul + 5),
                              U32At(bytes, nul + 9), bytes.substr(nul + 13)});
        set.fileSizes.push_back(bytes.size());
        set.data += set.chunks.back().data;
    }
    return set;
}

class SplitterTest : public ::testing::Test {
protected:
    CScratchDir dir;
    std::string stub = Stub();

    std::string Input(size_t size, const std::string& name = "input.bin")
    {
        std::string bytes = RandomBytes(size, static_cast<uint32_t>(size));
        WriteFileBytes(dir.Path() / name, bytes);
        return bytes;
    }
    std::string Path(const std::string& name) const { return dir / name; }
    // Bytes of chunk 0 that are not data, for input "input.bin", base "out".
    unsigned FirstOverhead() const { return static_cast<unsigned>(stub.size()) + 111 + 9 + 7; }
};

// The engine's error code, or -1 when Split returned normally.
int SplitCode(CSplitter& splitter, ISplitterListener& listener)
{
    try {
        splitter.Split(listener);
    } catch (const CSplitterException& e) {
        return static_cast<int>(e.GetCode());
    }
    return -1;
}

TEST(ChunkNames, FollowTheNamingRule)
{
    struct {
        const char* base;
        unsigned index;
        const char* name;
    } cases[] = {
        {"/data/big.zip", 0, "/data/big.exe"},  {"/data/big.zip", 1, "/data/big.000"},
        {"/data/big.zip", 10, "/data/big.009"}, {"/data/big.zip", 11, "/data/big.00A"},
        {"/data/big.zip", 4096, "/data/big.FFF"}, {"/data/big.zip", 4097, "/data/big.1000"},
        {"big.zip", 0, "big.exe"},              {"big", 2, "big.001"},
        {"dir.v2/file", 1, "dir.v2/file.000"},  {"a.b.c", 0, "a.b.exe"},
#ifndef _WIN32
        // A leading dot is part of the name: a dot file's set is its own.
        {".config", 0, ".config.exe"},          {".config", 1, ".config.000"},
        {"dir/.config.txt", 0, "dir/.config.exe"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetChunkName(c.base, c.index), c.name) << c.base << " " << c.index;
    EXPECT_STREQ(GetFileName("/some/folder/BigFile.zip"), "BigFile.zip");
    EXPECT_STREQ(GetFileName("BigFile"), "BigFile");
}

// The file record's two forms: 8 bytes below 4 GiB, as every set before;
// 16 from 4 GiB on (crc, u64 size, four zero bytes).
TEST(FileRecord, BothFormsAndTheBoundary)
{
    struct {
        uint64_t size;
        const char* stored; // in hex, after the crc 0x11223344 (44332211)
    } cases[] = {
        {0, "00000000"},
        {5000, "88130000"},
        {0xFFFFFFFFull, "FFFFFFFF"},
        {0x100000000ull, "00000000" "01000000" "00000000"},
        {0x100000003ull, "03000000" "01000000" "00000000"},
        {0x123456789ABCDEF0ull, "F0DEBC9A" "78563412" "00000000"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> expected;
        for (std::string hex = std::string("44332211") + c.stored; !hex.empty(); hex.erase(0, 2))
            expected.push_back(static_cast<unsigned char>(std::stoul(hex.substr(0, 2), nullptr, 16)));
        const CFileRecord record = {0x11223344, c.size};
        ASSERT_EQ(record.GetStoredSize(), expected.size()) << c.size;
        std::vector<unsigned char> bytes(kLargeFileRecordSize, 0xEE);
        record.Encode(bytes.data());
        bytes.resize(record.GetStoredSize());
        EXPECT_EQ(bytes, expected) << c.size;
        CFileRecord back = {};
        EXPECT_TRUE(back.Decode(bytes.data(), record.GetStoredSize())) << c.size;
        EXPECT_EQ(back.crc, 0x11223344u);
        EXPECT_EQ(back.size, c.size);
    }
    EXPECT_EQ(kLargeFileSize, 1ull << 32);

    // A joiner takes the large form whatever size it holds, and refuses
    // every other length and a reserved byte that is not 0.
    unsigned char large[kLargeFileRecordSize] = {1, 2, 3, 4, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CFileRecord small = {};
    EXPECT_TRUE(small.Decode(large, kLargeFileRecordSize));
    EXPECT_EQ(small.size, 9u);
    for (unsigned length : {0u, 4u, 9u, 12u, 17u})
        EXPECT_FALSE(small.Decode(large, length)) << length;
    large[15] = 1;
    EXPECT_FALSE(small.Decode(large, kLargeFileRecordSize));
}

TEST(SplitterErrors, CodesAndTexts)
{
    const char* texts[] = {"File output size is too small.", "Can't read input file.",
                           "Operation aborted.", "Could not get self-extractor.",
                           "Input file is too large.",
                           "A chunk file would overwrite the input file.",
                           "Invalid character in the file name.",
                           "File name too long for the chunk files.",
                           "The file name is also the name of one of its chunks.",
                           "The file name is a device name on Windows."};
    const unsigned last = CSplitterException::errDeviceName;
    for (unsigned code = 0; code <= last; ++code)
        EXPECT_STREQ(CSplitterException::GetErrorMessage(code), texts[code]);
    EXPECT_STREQ(CSplitterException::GetErrorMessage(last + 1), "Unknown error.");
    std::string text =
        CSplitterException(CSplitterException::errAborted, "DravikLib/Splitter.cpp", 9).GetText();
    EXPECT_EQ(text, "Operation aborted.\nDravikLib/Splitter.cpp (line 9)");
}

// Sets the input's modification time an hour back: a file written long
// before its split, whose stamp alone tells whether it changed during it.
void Age(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST_F(SplitterTest, ListenerSeesTheDocumentedSequence)
{
    const unsigned chunkSize = FirstOverhead() + 40000;
    const unsigned size = 40000 + 2 * (chunkSize - 20) + 777;
    Input(size);
    Age(dir.Path() / "input.bin");
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("out").c_str());
    CRecorder recorder;
    splitter.Split(recorder);
    ASSERT_EQ(splitter.GetChunkCount(), 4u);

    CExpected expected(size);
    expected.Start(0, 0);
    expected.Write(static_cast<unsigned>(stub.size())); // the stub
    expected.Write(4);                                  // entry count
    const unsigned lengths[] = {10, 8, 8, 12, 40000};
    for (unsigned length : lengths) {
        expected.Write(4); // name length
        expected.Write(5); // DATAn
        expected.Write(4); // data length
        expected.Data(length);
    }
    expected.Write(4);  // offset of the archive
    expected.Write(16); // magic
    expected.Done(0, 40000, 40000);
    unsigned done = 40000;
    for (unsigned index = 1; index < 4; ++index) {
        unsigned length = std::min(chunkSize - 20, size - done);
        expected.Start(index, 20); // name, NUL and header bypass the wrapper
        expected.Data(length);
        done += length;
        expected.Done(index, length, done);
    }
    EXPECT_EQ(recorder.calls, expected.calls);
    EXPECT_EQ(recorder.calls[1], "progress 0 " + std::to_string(stub.size()) + " " + std::to_string(size));
}

TEST_F(SplitterTest, SetHoldsTheInputExactly)
{
    const unsigned chunkSize = FirstOverhead() + 100000;
    for (unsigned size : {1u, 99999u, 100000u, 100001u, 100000u + 2 * (chunkSize - 20), 654321u}) {
        std::string input = Input(size);
        fs::remove_all(dir.Path() / "set");
        fs::create_directory(dir.Path() / "set");
        CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("set/out").c_str());
        CRecorder recorder;
        splitter.Split(recorder);

        CParsedSet set = ParseSet(dir.Path() / "set/out.exe");
        EXPECT_EQ(set.stub, stub);
        EXPECT_EQ(set.fileName, "input.bin");
        EXPECT_EQ(set.fileSize, size);
        EXPECT_EQ(set.fileCrc, Crc(input));
        EXPECT_EQ(set.data, input) << size;
        ASSERT_EQ(splitter.GetChunkCount(), set.chunks.size());
        // No empty chunk follows an input that ends at a chunk's end.
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir.Path() / "set"),
                                                    fs::directory_iterator())),
                  set.chunks.size());
        for (unsigned i = 0; i < set.chunks.size(); ++i) {
            const CChunk& chunk = set.chunks[i];
            EXPECT_EQ(chunk.index, i);
            EXPECT_EQ(chunk.length, chunk.data.size());
            EXPECT_EQ(chunk.crc, Crc(chunk.data));
            EXPECT_EQ(chunk.nextName, GetFileName(GetChunkName("out", i + 1)).Get());
            if (i + 1 < set.chunks.size())
                EXPECT_EQ(set.fileSizes[i], chunkSize) << "chunk " << i << " of " << size;
            else
                EXPECT_LE(set.fileSizes[i], chunkSize);
        }
    }
}

// The listener's calls but the checksum reads' (position 0).
std::vector<std::string> WithoutChecksumReads(const std::vector<std::string>& calls)
{
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        const size_t second = call.find(' ', std::string("progress ").size());
        if (call.rfind("progress ", 0) == 0 && call.compare(second, 3, " 0 ") == 0)
            continue;
        kept.push_back(call);
    }
    return kept;
}

std::vector<std::string> FilesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Read once (checksums computed while writing, filled in behind) or twice
// (checksums first): the same files, byte for byte, and the same calls.
TEST_F(SplitterTest, OneReadAndTwoReadsWriteTheSameSet)
{
    const unsigned chunkSize = FirstOverhead() + 50000;
    const unsigned room = chunkSize - 20; // "out.000" and later names: 7 bytes
    const unsigned sizes[] = {0, 1, 49999, 50000, 50001, 50000 + room - 1, 50000 + room,
                              50000 + 2 * room + 1, 50000 + 5 * room + 12345};
    for (unsigned size : sizes) {
        std::string input = Input(size);
        Age(dir.Path() / "input.bin");
        std::vector<std::string> calls[2];
        const SplitReads roads[] = {kReadOnce, kReadTwice};
        for (int road = 0; road < 2; ++road) {
            const fs::path folder = dir.Path() / (road == 0 ? "once" : "twice");
            fs::remove_all(folder);
            fs::create_directory(folder);
            CSplitter splitter(chunkSize, Path("input.bin").c_str(), (folder / "out").string().c_str());
            splitter.SetReads(roads[road]);
            CRecorder recorder;
            splitter.Split(recorder);
            calls[road] = WithoutChecksumReads(recorder.calls);
            // The two-read road reports its checksum read; one read has none.
            EXPECT_EQ(calls[road].size() != recorder.calls.size(), road == 1 && size > 0) << size;
        }
        EXPECT_EQ(calls[0], calls[1]) << size;
        const std::vector<std::string> files = FilesOf(dir.Path() / "once");
        ASSERT_EQ(files, FilesOf(dir.Path() / "twice")) << size;
        EXPECT_EQ(files.empty(), size == 0);
        for (const std::string& name : files)
            EXPECT_EQ(ReadFileBytes(dir.Path() / "once" / name),
                      ReadFileBytes(dir.Path() / "twice" / name)) << name << " of " << size;
        if (size > 0) {
            EXPECT_EQ(ParseSet(dir.Path() / "once/out.exe").data, input) << size;
        }
    }
}

TEST_F(SplitterTest, ZeroByteInputWritesNothing)
{
    Input(0);
    CSplitter splitter(FirstOverhead() + 10, Path("input.bin").c_str(), Path("out").c_str());
    CRecorder recorder;
    splitter.Split(recorder);
    EXPECT_EQ(splitter.GetChunkCount(), 0u);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "out.exe"));
}

TEST_F(SplitterTest, ChunkSizeLimits)
{
    Input(1000);
    const unsigned entry = static_cast<unsigned>(stub.size()) + 13;
    const int tooSmall = CSplitterException::errOutputTooSmall;
    struct {
        unsigned chunkSize;
        int constructionCode, splitCode;
    } cases[] = {
        {0, tooSmall, tooSmall},
        {entry + 11, tooSmall, tooSmall},
        {entry + 12, -1, tooSmall},       // passes construction, no room for data
        {FirstOverhead(), -1, tooSmall},  // still no room for a single data byte
        {FirstOverhead() + 1, -1, -1},    // one data byte per first chunk
    };
    for (const auto& c : cases) {
        int code = -1;
        try {
            CSplitter splitter(c.chunkSize, Path("input.bin").c_str(), Path("out").c_str());
            CRecorder recorder;
            code = SplitCode(splitter, recorder);
            EXPECT_EQ(code, c.splitCode) << c.chunkSize;
            if (code >= 0) {
                EXPECT_TRUE(recorder.calls.empty());
            }
        } catch (const CSplitterException& e) {
            EXPECT_EQ(static_cast<int>(e.GetCode()), c.constructionCode) << c.chunkSize;
            continue;
        }
        EXPECT_EQ(c.constructionCode, -1) << c.chunkSize;
        EXPECT_EQ(fs::exists(dir.Path() / "out.exe"), c.splitCode == -1) << c.chunkSize;
    }
}

TEST_F(SplitterTest, MissingInputRaisesBeforeAnyCall)
{
    CSplitter splitter(FirstOverhead() + 10, Path("missing.bin").c_str(), Path("out").c_str());
    CRecorder recorder;
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errReadInput);
    EXPECT_TRUE(recorder.calls.empty());
}

// Chunk indexes are u32: an input that would need more chunks than that is
// refused before anything is read or written. With the smallest chunk this
// is a few terabytes, which a sparse file holds.
TEST_F(SplitterTest, InputNeedingMoreChunksThanTheIndexCountsIsRefusedBeforeAnyCall)
{
    const unsigned chunkSize = FirstOverhead() + 8 + 1; // the large record, one data byte
    const uint64_t leastRoom = chunkSize - GetChunkOverhead(7 + 5); // "out.000", 5 digits more
    const uint64_t size = leastRoom * 0xFFFFFFFEull;
    WriteFileBytes(dir.Path() / "huge.bin", "");
    std::error_code error;
    fs::resize_file(dir.Path() / "huge.bin", size, error);
    if (error)
        GTEST_SKIP() << "cannot make a sparse file of " << size << " bytes here";
    CSplitter splitter(chunkSize, Path("huge.bin").c_str(), Path("out").c_str());
    CRecorder recorder;
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errInputTooLarge);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "out.exe"));
    fs::remove(dir.Path() / "huge.bin");
}

TEST_F(SplitterTest, ExistingChunkFiles)
{
    Input(5000);
    const unsigned chunkSize = FirstOverhead() + 3000;
    WriteFileBytes(dir.Path() / "out.000", "keep me");

    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("out").c_str());
    CRecorder refuse;
    refuse.existsAnswers = {false};
    EXPECT_EQ(SplitCode(splitter, refuse), CSplitterException::errAborted);
    EXPECT_EQ(refuse.calls.back(), "exists " + Path("out.000"));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "out.000"), "keep me");
    EXPECT_EQ(splitter.GetChunkCount(), 1u);

    CRecorder overwrite;
    EXPECT_EQ(SplitCode(splitter, overwrite), -1);
    EXPECT_EQ(splitter.GetChunkCount(), 2u);
    EXPECT_EQ(std::count(overwrite.calls.begin(), overwrite.calls.end(), "exists " + Path("out.exe")), 1);
    EXPECT_EQ(std::count(overwrite.calls.begin(), overwrite.calls.end(), "exists " + Path("out.000")), 1);
    EXPECT_EQ(ParseSet(dir.Path() / "out.exe").data, ReadFileBytes(dir.Path() / "input.bin"));
}

TEST_F(SplitterTest, ChunkThatCannotBeCreatedIsTriedAgainWhileTheListenerSaysGoOn)
{
    Input(5000);
    fs::create_directory(dir.Path() / "out.000"); // a folder stands where chunk 1 goes
    CSplitter splitter(FirstOverhead() + 3000, Path("input.bin").c_str(), Path("out").c_str());
    CRecorder recorder;
    recorder.problemAnswers = {true, true, false};
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errAborted);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "problem 1"), 3);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "exists " + Path("out.000")), 0);
}

TEST_F(SplitterTest, ChunkNeverOverwritesTheInput)
{
    std::string input = Input(5000, "big.exe");
    CSplitter splitter(FirstOverhead() + 3000, Path("big.exe").c_str(), "");
    CRecorder recorder;
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errChunkIsInput);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "exists " + Path("big.exe")), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "big.exe"), input);
}

// Input backup.7z.003 is the name of chunk 4 of its own set: even with
// every overwrite allowed, the user's backup.7z.001 and .002 (chunks 2 and
// 3) stay as they were, because the collision is found before any chunk.
TEST_F(SplitterTest, InputAmongTheChunksIsFoundBeforeAnythingIsWritten)
{
    const unsigned chunkSize = FirstOverhead() + 1000;
    const std::string input = Input(5 * chunkSize, "backup.7z.003");
    WriteFileBytes(dir.Path() / "backup.7z.001", "mine 1");
    WriteFileBytes(dir.Path() / "backup.7z.002", "mine 2");
    CSplitter splitter(chunkSize, Path("backup.7z.003").c_str(), "");
    CRecorder recorder; // answers yes to every question
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errChunkIsInput);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(ReadFileBytes(dir.Path() / "backup.7z.001"), "mine 1");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "backup.7z.002"), "mine 2");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "backup.7z.003"), input);
    EXPECT_FALSE(fs::exists(dir.Path() / "backup.7z.exe"));
}

#ifndef _WIN32
// The same file under another name: a chunk name that is a link to the
// input is the input.
TEST_F(SplitterTest, InputAmongTheChunksUnderAnotherNameIsFoundByIdentity)
{
    const unsigned chunkSize = FirstOverhead() + 1000;
    const std::string input = Input(3 * chunkSize); // out.exe to out.002
    WriteFileBytes(dir.Path() / "out.000", "mine");
    for (const char* link : {"out.001", "out.exe"}) {
        fs::create_hard_link(dir.Path() / "input.bin", dir.Path() / link);
        CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("out").c_str());
        CRecorder recorder;
        EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errChunkIsInput) << link;
        EXPECT_TRUE(recorder.calls.empty()) << link;
        EXPECT_EQ(ReadFileBytes(dir.Path() / "out.000"), "mine") << link;
        EXPECT_EQ(ReadFileBytes(dir.Path() / "input.bin"), input) << link;
        fs::remove(dir.Path() / link);
    }
}
#endif

// A set whose stored name is one of its own chunk names would be rebuilt
// over that chunk: refused, in either case (Windows matches names so). A
// name that only chunks beyond the set's last would take is no collision.
TEST_F(SplitterTest, StoredNameThatIsAChunkNameIsRefused)
{
    fs::create_directory(dir.Path() / "src");
    const unsigned chunkSize = FirstOverhead() + 1000;
    const size_t threeChunks = 2 * chunkSize;
    struct {
        const char* input;
        const char* base;
        size_t size;
        int code;
    } cases[] = {
        {"setup.exe", "floppy/setup.exe", 5000, CSplitterException::errNameIsChunk},
        {"SETUP.EXE", "floppy/setup", 5000, CSplitterException::errNameIsChunk},
        {"backup.7z.001", "floppy/backup.7z.001", threeChunks, CSplitterException::errNameIsChunk},
        {"backup.7z.001", "floppy/backup.7z.001", 1500, -1}, // backup.7z.exe, .000
        {"setup.exe", "floppy/setup-set", 5000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.base);
        fs::remove_all(dir.Path() / "floppy");
        fs::create_directory(dir.Path() / "floppy");
        Input(c.size, std::string("src/") + c.input);
        CSplitter splitter(chunkSize, Path(std::string("src/") + c.input).c_str(),
                           Path(c.base).c_str());
        CRecorder recorder;
        EXPECT_EQ(SplitCode(splitter, recorder), c.code);
        EXPECT_EQ(recorder.calls.empty(), c.code >= 0);
        EXPECT_EQ(fs::is_empty(dir.Path() / "floppy"), c.code >= 0);
    }
}

TEST_F(SplitterTest, EmptyOutputBaseWritesBesideTheInput)
{
    std::string input = Input(5000, "movie.avi");
    CSplitter splitter(FirstOverhead() + 3000, Path("movie.avi").c_str(), "");
    CRecorder recorder;
    splitter.Split(recorder);
    EXPECT_TRUE(fs::exists(dir.Path() / "movie.exe"));
    EXPECT_TRUE(fs::exists(dir.Path() / "movie.000"));
    EXPECT_EQ(ParseSet(dir.Path() / "movie.exe").data, input);
}

#ifndef _WIN32
TEST_F(SplitterTest, FullDiskAsksAndNeverEndsAsDone)
{
    CSmallDisk disk(512);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Input(3 << 20);
    const unsigned chunkSize = 400 << 10;

    CSplitter stopAtOnce(chunkSize, Path("input.bin").c_str(), (disk / "out").c_str());
    CRecorder stop;
    stop.problemAnswers = {false};
    EXPECT_EQ(SplitCode(stopAtOnce, stop), CSplitterException::errAborted);
    EXPECT_NE(std::find(stop.calls.begin(), stop.calls.end(), "problem 0"), stop.calls.end());
    EXPECT_FALSE(fs::exists(disk.Path() / "out.000"));

    // Going on regardless fills the disk: the write error ends the split.
    CSplitter goOn(chunkSize, Path("input.bin").c_str(), (disk / "out").c_str());
    CRecorder recorder;
    std::string error;
    try {
        goOn.Split(recorder);
    } catch (const CStreamException& e) {
        error = e.GetText();
    }
    EXPECT_EQ(error.rfind("Error writing file: No space left on device", 0), 0u) << error;
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "done 1 " + std::to_string(chunkSize - 20)), 0);
}

TEST_F(SplitterTest, SplitsAnInputJustUnder4GiB)
{
    CSmallDisk disk(4200 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const uint64_t size = (1ull << 32) - 1;
    {
        std::FILE* file = std::fopen(Path("edge.bin").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    fs::resize_file(dir.Path() / "edge.bin", size);
    Age(dir.Path() / "edge.bin"); // its stamp tells: 4 GiB are not read again
    const unsigned chunkSize = 0x7FFFFFFF;
    CSplitter splitter(chunkSize, Path("edge.bin").c_str(), (disk / "edge").c_str());
    CRecorder recorder;
    splitter.Split(recorder);
    ASSERT_EQ(splitter.GetChunkCount(), 3u);
    EXPECT_EQ(fs::file_size(disk.Path() / "edge.exe"), chunkSize);
    EXPECT_EQ(fs::file_size(disk.Path() / "edge.000"), chunkSize);
    CAppendedArchive first((disk / "edge.exe").c_str());
    unsigned char record[8];
    first.ReadEntry(record, 1);
    EXPECT_EQ(GetU32(record + 4), 0xFFFFFFFFu);
    std::string zeros(1 << 20, '\0');
    unsigned crc = 0;
    for (uint64_t left = size; left > 0;) {
        unsigned step = static_cast<unsigned>(std::min<uint64_t>(left, zeros.size()));
        crc = UpdateCrc32(zeros.data(), step, crc);
        left -= step;
    }
    EXPECT_EQ(GetU32(record), crc);
    uint64_t data = fs::file_size(disk.Path() / "edge.001") - 13 - 8;
    EXPECT_EQ(data + 2 * uint64_t(chunkSize) - FirstOverhead() - 21, size);
}

// The checksum of `size` zero bytes.
unsigned ZerosCrc(uint64_t size)
{
    std::string zeros(1 << 20, '\0');
    unsigned crc = 0;
    for (uint64_t left = size; left > 0;) {
        unsigned step = static_cast<unsigned>(std::min<uint64_t>(left, zeros.size()));
        crc = UpdateCrc32(zeros.data(), step, crc);
        left -= step;
    }
    return crc;
}

// Counts the listener's calls instead of keeping a line for each: a 4 GiB
// split reports a quarter of a million blocks.
class CProgressCheck : public ISplitterListener {
public:
    unsigned starts = 0, reports = 0, lastTotal = 0, lastDone = 0;
    bool doneAboveTotal = false, doneWentBack = false;
    void OnChunkStart(unsigned) override { ++starts; }
    void OnChunkDone(unsigned, unsigned) override {}
    bool OnProblem(int) override { return true; }
    bool OnFileExists(const char*) override { return true; }
    void OnProgress(unsigned done, unsigned, unsigned total) override
    {
        doneAboveTotal |= done > total;
        doneWentBack |= reports > 0 && done < lastDone;
        ++reports;
        lastDone = done;
        lastTotal = total;
    }
};

// 4 GiB exactly takes the large record; the chunks, their headers and the
// progress are those of any other set. In chunks of 4 GiB - 1 byte (FAT32's
// largest file) the first one, a program, stops at kMaxFirstChunkSize.
TEST_F(SplitterTest, SplitsAnInputOf4GiBWithTheLargeRecord)
{
    CSmallDisk disk(4200 << 10);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const uint64_t size = 1ull << 32;
    WriteFileBytes(dir.Path() / "edge.bin", "");
    fs::resize_file(dir.Path() / "edge.bin", size);
    Age(dir.Path() / "edge.bin"); // its stamp tells: 4 GiB are not read again
    const unsigned chunkSize = 0xFFFFFFFF;
    CSplitter splitter(chunkSize, Path("edge.bin").c_str(), (disk / "edge").c_str());
    CProgressCheck progress;
    splitter.Split(progress);
    ASSERT_EQ(splitter.GetChunkCount(), 2u);
    EXPECT_EQ(progress.starts, 2u);
    EXPECT_FALSE(progress.doneAboveTotal);
    EXPECT_EQ(progress.lastTotal, 1u << 31); // counted in pairs of bytes
    EXPECT_GT(progress.lastDone, (1u << 31) - 20000);
    EXPECT_EQ(fs::file_size(disk.Path() / "edge.exe"), kMaxFirstChunkSize);
    CAppendedArchive first((disk / "edge.exe").c_str());
    ASSERT_EQ(first.GetEntryLength(1), kLargeFileRecordSize);
    unsigned char record[kLargeFileRecordSize];
    first.ReadEntry(record, 1);
    EXPECT_EQ(GetU32(record), ZerosCrc(size));
    EXPECT_EQ(GetU32(record + 4), 0u);
    EXPECT_EQ(GetU32(record + 8), 1u);
    EXPECT_EQ(GetU32(record + 12), 0u);
    // Chunk 0 gives 8 bytes more to the record, and so 8 fewer to its data.
    uint64_t data = fs::file_size(disk.Path() / "edge.000") - 8 - 13; // "edge.001", its NUL, the header
    EXPECT_EQ(data + kMaxFirstChunkSize - (FirstOverhead() + 8), size);
}
#endif

// Device names are the name before the first dot, blanks at its end
// dropped; longer names that begin like one are plain names.
TEST(ChunkNames, WindowsDeviceNamesAndNameEnds)
{
    for (const char* name : {"CON", "con", "prn.txt", "AUX.tar.gz", "nul", "Com1", "COM9.log",
                             "lpt1", "LPT9.x", "con .txt", "nul "})
        EXPECT_TRUE(IsWindowsDeviceName(name)) << name;
    for (const char* name : {"console", "con_1.txt", "COM10", "COM0", "LPT", "cons.txt", "xcon",
                             ".con", "", "a.con", "NULL.bin"})
        EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
    for (const char* name : {"a.", "a ", "a. ", "..."})
        EXPECT_TRUE(EndsInDotOrSpace(name)) << name;
    for (const char* name : {"a", ".a", " a", ""})
        EXPECT_FALSE(EndsInDotOrSpace(name)) << name;
    for (int c = 1; c < 128; ++c) {
        char name[] = {'a', static_cast<char>(c), 'b', '\0'};
        bool windowsBad = c == '?' || c == '*' || c == '|' || c == '"' || c == '<' || c == '>';
        EXPECT_EQ(FindWindowsBadChar(name), windowsBad ? c : -1) << "character " << c;
    }
}

// The splitter refuses exactly the names a joiner refuses, so that every set
// it writes can be rebuilt.
TEST(ChunkNames, RefusedCharactersAreTheJoinersOwn)
{
    for (int c = 1; c < 256; ++c) {
        char name[] = {'a', static_cast<char>(c), 'b', '\0'};
        EXPECT_EQ(FindBadNameChar(name) < 0, IsPlainFileName(name)) << "character " << c;
        if (FindBadNameChar(name) >= 0) {
            EXPECT_EQ(FindBadNameChar(name), c);
        }
    }
}

// U+0080 to U+009F are control characters only in a UTF-8 name; in a name
// of a Windows code page (here Windows-1252, whose "é" is no UTF-8) the
// bytes C2 80 to C2 9F are "Â€", "Â’", ... and stay accepted.
TEST(ChunkNames, C1ControlsAreRefusedOnlyInUtf8Names)
{
    for (int c = 1; c < 256; ++c) {
        const char second = static_cast<char>(c);
        const char utf8[] = {'a', '\xC2', second, 'b', '\0'};
        const char codePage[] = {'c', 'a', 'f', '\xE9', '\xC2', second, '\0'};
        const bool c1 = c >= 0x80 && c <= 0x9F;
        const bool slash = c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F;
        EXPECT_EQ(FindBadNameChar(utf8), c1 || slash ? c : -1) << "UTF-8, byte " << c;
        EXPECT_EQ(FindBadNameChar(codePage), slash ? c : -1) << "code page, byte " << c;
    }
    EXPECT_TRUE(IsUtf8("Gr\xC3\xBC\xC3\x9F" "e"));
    for (const char* broken : {"\xC2", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\x80", "\xF8\x88\x80\x80\x80"})
        EXPECT_FALSE(IsUtf8(broken)) << broken;
}

#ifndef _WIN32
// The error's message, its first line.
std::string Message(const CExceptionBase& e)
{
    std::string text = e.GetText();
    return text.substr(0, text.find('\n'));
}

TEST_F(SplitterTest, NamesNoJoinerTakesAreRefusedBeforeAnythingIsWritten)
{
    const std::string longBase(252, 'x'); // its chunk names take 256 bytes
    struct {
        std::string input, base;
        unsigned code;
        const char* text;
    } cases[] = {
        {"10:30 notes.txt", "out", CSplitterException::errBadFileName,
         "Invalid character ':' in the file name."},
        {"input.bin", "a:b", CSplitterException::errBadFileName,
         "Invalid character ':' in the file name."},
        {"back\\slash.bin", "out", CSplitterException::errBadFileName,
         "Invalid character '\\' in the file name."},
        {"input.bin", "sub\\out", CSplitterException::errBadFileName,
         "Invalid character '\\' in the file name."},
        {"tab\there.bin", "out", CSplitterException::errBadFileName,
         "Invalid character 0x09 in the file name."},
        {"new\nline.bin", "out", CSplitterException::errBadFileName,
         "Invalid character 0x0A in the file name."},
        {"input\x7f.bin", "out", CSplitterException::errBadFileName,
         "Invalid character 0x7F in the file name."},
        {"csi\xc2\x9b" "2J.bin", "out", CSplitterException::errBadFileName,
         "Invalid character U+009B in the file name."},
        {"input.bin", longBase, CSplitterException::errNameTooLong,
         "File name too long for the chunk files."},
        // What Windows creates no file under: the stub could not rebuild it.
        {"what?.txt", "out", CSplitterException::errBadFileName,
         "Invalid character '?' in the file name."},
        {"input.bin", "what?", CSplitterException::errBadFileName,
         "Invalid character '?' in the file name."},
        {"a*b.bin", "out", CSplitterException::errBadFileName,
         "Invalid character '*' in the file name."},
        {"a|b.bin", "out", CSplitterException::errBadFileName,
         "Invalid character '|' in the file name."},
        {"say \"hi\".txt", "out", CSplitterException::errBadFileName,
         "Invalid character '\"' in the file name."},
        {"a<b.bin", "out", CSplitterException::errBadFileName,
         "Invalid character '<' in the file name."},
        {"input.bin", "a>b", CSplitterException::errBadFileName,
         "Invalid character '>' in the file name."},
        {"notes.", "out", CSplitterException::errBadFileName,
         "Invalid character '.' at the end of the file name."},
        {"notes.txt ", "out", CSplitterException::errBadFileName,
         "Invalid character ' ' at the end of the file name."},
        {"con.txt", "out", CSplitterException::errDeviceName,
         "The file name con.txt is a device name on Windows."},
        {"aux.c", "out", CSplitterException::errDeviceName,
         "The file name aux.c is a device name on Windows."},
        {"Lpt9.tar.gz", "out", CSplitterException::errDeviceName,
         "The file name Lpt9.tar.gz is a device name on Windows."},
        {"input.bin", "nul", CSplitterException::errDeviceName,
         "The file name nul.000 is a device name on Windows."},
        {"input.bin", "COM1.set", CSplitterException::errDeviceName,
         "The file name COM1.000 is a device name on Windows."},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        Input(5000, c.input);
        CSplitter splitter(1 << 20, Path(c.input).c_str(), Path(c.base).c_str());
        CRecorder recorder;
        std::string text;
        unsigned code = 99;
        try {
            splitter.Split(recorder);
        } catch (const CSplitterException& e) {
            code = e.GetCode();
            text = Message(e);
        }
        EXPECT_EQ(code, c.code) << c.input << " " << c.base;
        EXPECT_EQ(text, c.text) << c.input << " " << c.base;
        EXPECT_TRUE(recorder.calls.empty()) << c.input << " " << c.base;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
            << c.input << " " << c.base;
    }
}

// Chunk names grow by a digit after chunk 4097 (".FFF", then ".1000"): the
// longest name the set will store decides, before anything is written.
TEST_F(SplitterTest, LongestChunkNameOfTheSetMustFit)
{
    const std::string base(251, 'x'); // "xxx.exe" to "xxx.FFF" take 255 bytes
    const unsigned firstOverhead = static_cast<unsigned>(stub.size()) + 111 + 9 + 255;
    const unsigned chunkSize = firstOverhead + 2000;
    const unsigned room = chunkSize - (255 + 1 + kChunkHeaderSize);
    const unsigned fits = 2000 + 4095 * room; // 4096 chunks, the last stores ".FFF"
    struct {
        unsigned size;
        int code;
    } cases[] = {{fits, -1}, {fits + 1, CSplitterException::errNameTooLong}};
    for (const auto& c : cases) {
        fs::remove_all(dir.Path());
        fs::create_directory(dir.Path());
        Input(c.size);
        CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path(base).c_str());
        CRecorder recorder;
        recorder.problemAnswers = {false};
        EXPECT_EQ(SplitCode(splitter, recorder), c.code) << c.size;
        EXPECT_EQ(splitter.GetChunkCount(), c.code < 0 ? 4096u : 0u) << c.size;
    }
}

TEST_F(SplitterTest, OnlyARegularFileIsSplit)
{
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.Path() / "zero-link");
    // A pipe would block the open, a device never end, a /proc file says it
    // is empty and is not.
    for (std::string input : {Path("folder"), Path("pipe"), std::string("/dev/zero"),
                              Path("zero-link"), std::string("/proc/cpuinfo")}) {
        CSplitter splitter(1 << 20, input.c_str(), Path("out").c_str());
        CRecorder recorder;
        EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errReadInput) << input;
        EXPECT_TRUE(recorder.calls.empty()) << input;
        EXPECT_FALSE(fs::exists(dir.Path() / "out.exe")) << input;
    }
}

// A sysfs file says 4096 bytes and holds a few: the read ends early, in
// the checksum read before anything is written when the set takes two.
TEST_F(SplitterTest, InputShorterThanItsSizeSaysWhy)
{
    const char* input = "/sys/devices/system/cpu/online";
    std::error_code error;
    if (fs::file_size(input, error) != 4096 || error)
        GTEST_SKIP() << input << " is not a 4096-byte sysfs file here";
    for (SplitReads reads : {kReadOnce, kReadTwice}) {
        fs::remove(dir.Path() / "out.exe");
        CSplitter splitter(1 << 20, input, Path("out").c_str());
        splitter.SetReads(reads);
        CRecorder recorder;
        std::string text;
        try {
            splitter.Split(recorder);
        } catch (const CStreamException& e) {
            text = Message(e);
        }
        EXPECT_EQ(text, "Error reading file: unexpected end of file") << reads;
        EXPECT_EQ(fs::exists(dir.Path() / "out.exe"), reads == kReadOnce) << reads;
    }
}

// Leaves exactly `pages` pages of 4 KiB free on the disk by a filler file.
void LeaveFree(CSmallDisk& disk, uint64_t pages)
{
    fs::remove(disk.Path() / "filler");
    uint64_t free = GetFreeSpace(disk.Path().c_str());
    ASSERT_GE(free, pages * 4096);
    WriteFileBytes(disk.Path() / "filler", std::string(free - pages * 4096, 'f'));
    ASSERT_EQ(GetFreeSpace(disk.Path().c_str()), pages * 4096);
}

bool Asked(const CRecorder& recorder, const std::string& call)
{
    return std::find(recorder.calls.begin(), recorder.calls.end(), call) != recorder.calls.end();
}

TEST_F(SplitterTest, FreeSpaceEqualToTheChunkAsksNothingOneByteLessAsks)
{
    CSmallDisk disk(1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const unsigned pages = 20;
    for (unsigned extra : {0u, 1u}) {
        fs::remove(disk.Path() / "out.exe");
        LeaveFree(disk, pages);
        // One chunk of exactly the free space, or one byte more.
        Input(pages * 4096 - FirstOverhead() + extra);
        CSplitter splitter(1 << 20, Path("input.bin").c_str(), (disk / "out").c_str());
        CRecorder recorder;
        recorder.problemAnswers = {false};
        EXPECT_EQ(SplitCode(splitter, recorder), extra ? CSplitterException::errAborted : -1);
        EXPECT_EQ(Asked(recorder, "problem 0"), extra == 1) << extra;
        if (!extra) {
            EXPECT_EQ(fs::file_size(disk.Path() / "out.exe"), pages * 4096);
        }
    }
}

// The floppy case: the same set split again with overwriting on a medium
// that holds it but not twice. Each chunk's old file frees its room.
TEST_F(SplitterTest, SplittingAgainOverTheSameSetFits)
{
    CSmallDisk disk(1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    std::string input = Input(800000);
    for (int run = 0; run < 2; ++run) {
        CSplitter splitter(300 << 10, Path("input.bin").c_str(), (disk / "out").c_str());
        CRecorder recorder;
        recorder.problemAnswers = {false};
        EXPECT_EQ(SplitCode(splitter, recorder), -1) << "run " << run;
        EXPECT_FALSE(Asked(recorder, "problem 0")) << "run " << run;
        EXPECT_EQ(splitter.GetChunkCount(), 3u);
    }
    EXPECT_EQ(ParseSet(disk.Path() / "out.exe").data, input);
}

#ifdef __linux__
// The user may take the medium out at a disk prompt: by then every chunk
// written to it is on its disk, not in the system's cache alone.
class CFlushRecorder : public CRecorder {
public:
    std::vector<std::string> flushedAtProblem;
    bool OnProblem(int kind) override
    {
        flushedAtProblem = g_flushed;
        std::sort(flushedAtProblem.begin(), flushedAtProblem.end());
        return CRecorder::OnProblem(kind);
    }
};

TEST_F(SplitterTest, ChunksAreFlushedBeforeADiskPrompt)
{
    // The third chunk, out.001, cannot be created: a folder stands there.
    const unsigned chunkSize = FirstOverhead() + 1000;
    Input(4 * chunkSize);
    fs::create_directory(dir.Path() / "out.001");
    const std::string folder = fs::canonical(dir.Path()).string() + "/";
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("out").c_str());
    CFlushRecorder recorder;
    recorder.problemAnswers = {false};
    g_flushed.clear();
    EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errAborted);
    EXPECT_EQ(recorder.flushedAtProblem,
              (std::vector<std::string>{folder + "out.000", folder + "out.exe"}));

    // The disk is full after chunk 1.
    CSmallDisk disk(512);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    Input(3 << 20);
    CSplitter full(400 << 10, Path("input.bin").c_str(), (disk / "out").c_str());
    CFlushRecorder asked;
    asked.problemAnswers = {false};
    g_flushed.clear();
    EXPECT_EQ(SplitCode(full, asked), CSplitterException::errAborted);
    EXPECT_TRUE(Asked(asked, "problem 0"));
    EXPECT_EQ(asked.flushedAtProblem,
              (std::vector<std::string>{fs::canonical(disk.Path()).string() + "/out.exe"}));
}
#endif

// Where the free space cannot be told, nothing is asked about it: a folder
// that does not exist (its creation then says what is wrong), a file system
// that reports no size at all (an unlimited tmpfs, some network ones).
TEST_F(SplitterTest, UnknownFreeSpaceAsksNothing)
{
    Input(5000);
    EXPECT_EQ(GetFreeSpace(Path("missing").c_str()), kFreeSpaceUnknown);
    CSplitter missing(1 << 20, Path("input.bin").c_str(), Path("missing/out").c_str());
    CRecorder refused;
    refused.problemAnswers = {false};
    EXPECT_EQ(SplitCode(missing, refused), CSplitterException::errAborted);
    EXPECT_EQ(refused.calls, (std::vector<std::string>{"start 0", "problem 1"}));

    CSmallDisk unlimited(0);
    if (!unlimited.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    EXPECT_EQ(GetFreeSpace(unlimited.Path().c_str()), kFreeSpaceUnknown);
    CSplitter splitter(1 << 20, Path("input.bin").c_str(), (unlimited / "out").c_str());
    CRecorder recorder;
    recorder.problemAnswers = {false};
    EXPECT_EQ(SplitCode(splitter, recorder), -1);
    EXPECT_FALSE(Asked(recorder, "problem 0"));
}

// One read where the whole set fits (counting the room of the chunk files it
// replaces), two where it does not: there the checksum read comes first.
TEST_F(SplitterTest, TheRoadFollowsTheFreeSpace)
{
    CSmallDisk disk(1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    std::string input = Input(600000);
    const unsigned chunkSize = 200 << 10;
    struct {
        const char* what;
        uint64_t freePages;
        bool setThere; // the same set already on the disk
        bool readOnce;
    } cases[] = {
        {"room for the whole set", 200, false, true},
        {"room for one chunk only", 60, false, false},
        {"room for the set in the chunks it replaces", 10, true, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(disk.Path() / "set");
        fs::create_directory(disk.Path() / "set");
        if (c.setThere) {
            fs::remove(disk.Path() / "filler");
            CSplitter first(chunkSize, Path("input.bin").c_str(), (disk / "set/out").c_str());
            CRecorder recorder;
            first.Split(recorder);
        }
        LeaveFree(disk, c.freePages);
        CSplitter splitter(chunkSize, Path("input.bin").c_str(), (disk / "set/out").c_str());
        CRecorder recorder;
        recorder.problemAnswers = {false};
        const int code = SplitCode(splitter, recorder);
        ASSERT_FALSE(recorder.calls.empty()) << c.what;
        EXPECT_EQ(recorder.calls.front() == "start 0", c.readOnce) << c.what << ": " << recorder.calls.front();
        EXPECT_EQ(recorder.calls.front() == "progress 0 0 600000", !c.readOnce) << c.what;
        if (c.readOnce) {
            EXPECT_EQ(code, -1) << c.what;
            EXPECT_EQ(ParseSet(disk.Path() / "set/out.exe").data, input) << c.what;
        } else {
            // The floppy road: asked for another medium once the disk is full.
            EXPECT_EQ(code, CSplitterException::errAborted) << c.what;
            EXPECT_TRUE(Asked(recorder, "problem 0")) << c.what;
        }
    }
}

// Standard input for the length of one split: a pipe that a thread fills
// with `bytes`, on descriptor 0.
class CStdinPipe {
public:
    explicit CStdinPipe(const std::string& bytes) : m_saved(dup(0))
    {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        dup2(ends[0], 0);
        close(ends[0]);
        std::clearerr(stdin);
        m_writer = std::thread([bytes, fd = ends[1]] {
            for (size_t at = 0; at < bytes.size();) {
                ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            close(fd);
        });
    }
    ~CStdinPipe()
    {
        // A split that stopped early leaves the writer blocked: the pipe's
        // read end goes, which ends its write.
        dup2(m_saved, 0);
        close(m_saved);
        m_writer.join();
        __fpurge(stdin);
        std::clearerr(stdin);
    }

private:
    int m_saved;
    std::thread m_writer;
};

// Any length from standard input, stored under the output's name with the
// 16-byte file record (the size is known at the end only); no empty chunk
// after an input that ends at a chunk's end, one empty chunk 0 for an empty
// input, so that every such split leaves a set that rebuilds.
TEST_F(SplitterTest, StandardInputOfAnyLength)
{
    // Names of 10 bytes ("backup.tar", "backup.000"), the large record 8
    // bytes more than FirstOverhead's: 30000 data bytes in chunk 0.
    const unsigned chunkSize = FirstOverhead() + 12 + 30000;
    const unsigned room = chunkSize - 23;
    for (unsigned size : {0u, 1u, 29999u, 30000u, 30001u, 30000u + room, 30000u + 3 * room + 99}) {
        SCOPED_TRACE(size);
        const std::string input = RandomBytes(size, size + 1);
        fs::remove_all(dir.Path() / "set");
        fs::create_directory(dir.Path() / "set");
        CSplitter splitter(chunkSize, kStandardInput, Path("set/backup.tar").c_str());
        CRecorder recorder;
        {
            CStdinPipe pipe(input);
            splitter.Split(recorder);
        }
        CAppendedArchive first((dir.Path() / "set/backup.exe").c_str());
        ASSERT_EQ(first.GetEntryLength(kEntryFileRecord), kLargeFileRecordSize);
        unsigned char record[kLargeFileRecordSize];
        first.ReadEntry(record, kEntryFileRecord);
        EXPECT_EQ(GetU32(record), Crc(input));
        EXPECT_EQ(GetU32(record + 4), size);
        EXPECT_EQ(GetU32(record + 8), 0u);
        EXPECT_EQ(GetU32(record + 12), 0u);
        std::string name(first.GetEntryLength(kEntryFileName), '\0');
        first.ReadEntry(&name[0], kEntryFileName);
        EXPECT_EQ(name, std::string("backup.tar", 11));
        // The parser reads the record's first 8 bytes, and the set's chunks.
        CParsedSet set = ParseSet(dir.Path() / "set/backup.exe");
        EXPECT_EQ(set.data, input);
        EXPECT_EQ(set.chunks.size(), FilesOf(dir.Path() / "set").size());
        EXPECT_EQ(splitter.GetChunkCount(), set.chunks.size());
        for (unsigned i = 0; i < set.chunks.size(); ++i) {
            EXPECT_EQ(set.chunks[i].index, i);
            EXPECT_EQ(set.chunks[i].crc, Crc(set.chunks[i].data));
            if (i + 1 < set.chunks.size()) {
                EXPECT_EQ(set.fileSizes[i], chunkSize);
            }
        }
        // Progress has no total to count against.
        for (const std::string& call : recorder.calls) {
            if (call.rfind("progress", 0) == 0) {
                EXPECT_EQ(call.substr(call.rfind(' ')), " 0") << call;
            }
        }
    }
}

// Standard input has no name: the output's file name is the one stored, and
// like a file's it may be no chunk's name (".exe", or the extension that
// numbers a chunk), refused before anything is written.
TEST_F(SplitterTest, StandardInputNeedsAnOutputNameThatIsNoChunks)
{
    struct {
        std::string base;
        unsigned code;
        const char* text;
    } cases[] = {
        {"", CSplitterException::errBadFileName, "Standard input needs an output name."},
        {Path("out") + "/", CSplitterException::errBadFileName, "Standard input needs an output name."},
        {Path("set.exe"), CSplitterException::errNameIsChunk,
         "The file name set.exe is also the name of one of its chunks."},
        {Path("set.00a"), CSplitterException::errNameIsChunk,
         "The file name set.00a is also the name of one of its chunks."},
    };
    for (const auto& c : cases) {
        unsigned code = 99;
        std::string text;
        try {
            CSplitter splitter(1 << 20, kStandardInput, c.base.c_str());
            CRecorder recorder;
            CStdinPipe pipe(RandomBytes(5000, 1));
            splitter.Split(recorder);
        } catch (const CSplitterException& e) {
            code = e.GetCode();
            text = Message(e);
        }
        EXPECT_EQ(code, c.code) << c.base;
        EXPECT_EQ(text, c.text) << c.base;
        EXPECT_TRUE(FilesOf(dir.Path()).empty()) << c.base;
    }
}

// The free-space question comes as for a file; an answer that stops the
// run stops it.
TEST_F(SplitterTest, StandardInputOnAFullDiskAsks)
{
    CSmallDisk disk(512);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    CSplitter splitter(400 << 10, kStandardInput, (disk / "out.bin").c_str());
    CRecorder recorder;
    recorder.problemAnswers = {false};
    {
        CStdinPipe pipe(RandomBytes(3 << 20, 5));
        EXPECT_EQ(SplitCode(splitter, recorder), CSplitterException::errAborted);
    }
    EXPECT_EQ(recorder.calls.back(), "problem 0");
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "start 1"), 1);
    EXPECT_FALSE(fs::exists(disk.Path() / "out.001"));
}
#endif

// The recovery files' layout rule gives every chunk's data length and
// offset as the split cut them, across the names that grow from three
// hexadecimal digits to four (chunk 0x1001 stores "out.1000").
TEST_F(SplitterTest, RecoveryLayoutFollowsTheSplit)
{
    const unsigned chunkSize = FirstOverhead() + 200;
    const unsigned later = chunkSize - 20; // "out.XXX", its NUL, the header
    std::string input = Input(200 + 4100u * later - 1000);
    fs::create_directory(dir.Path() / "set");
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("set/out").c_str());
    CRecorder recorder;
    splitter.Split(recorder);
    CParsedSet set = ParseSet(dir.Path() / "set/out.exe");
    ASSERT_GT(set.chunks.size(), 0x1001u);
    const CSetLayout layout = {input.size(), chunkSize, set.chunks[0].length, 3};
    EXPECT_EQ(layout.GetChunkCount(), set.chunks.size());
    uint64_t offset = 0;
    for (unsigned i = 0; i < set.chunks.size(); ++i) {
        ASSERT_EQ(layout.GetOffset(i), offset) << i;
        ASSERT_EQ(layout.GetDataLength(i), set.chunks[i].length) << i;
        offset += set.chunks[i].length;
    }
}

// Checks the recovery files of the set whose first chunk is `first`, read
// back by the format alone: each group's `count` files hold a sound header
// and the Cauchy combination of the group's shards (the first one put
// together from the stub, the name, the record as chunk 0 stores it and
// chunk 0's data), checked
// against our own loop whatever method the build applies the code with; no
// file past the last group's.
void ExpectRecoveryFiles(const fs::path& first, const std::string& folderAndBase, unsigned count,
                         unsigned chunkSize)
{
    const CParsedSet set = ParseSet(first);
    const std::string base = fs::path(folderAndBase).filename().string();
    const unsigned shardLength = GetShardLength(chunkSize, static_cast<unsigned>(base.size()));
    auto u32 = [](unsigned v) {
        unsigned char b[4];
        PutU32(b, v);
        return std::string(reinterpret_cast<char*>(b), 4);
    };
    std::vector<std::string> shards;
    shards.push_back(u32(static_cast<unsigned>(set.stub.size())) + set.stub +
                     u32(static_cast<unsigned>(set.fileName.size() + 1)) + set.fileName +
                     std::string(1, '\0') + u32(static_cast<unsigned>(set.record.size())) +
                     set.record + u32(set.chunks[0].length) + set.chunks[0].data);
    for (size_t i = 1; i < set.chunks.size(); ++i)
        shards.push_back(set.chunks[i].data);
    for (std::string& shard : shards) {
        ASSERT_LE(shard.size(), shardLength);
        shard.resize(shardLength, '\0');
    }
    const unsigned groupSize = GetGroupSize(count);
    unsigned group = 0;
    for (; group * groupSize < shards.size(); ++group) {
        const unsigned k = std::min<unsigned>(groupSize, static_cast<unsigned>(shards.size()) - group * groupSize);
        std::vector<const unsigned char*> in;
        for (unsigned j = 0; j < k; ++j)
            in.push_back(reinterpret_cast<const unsigned char*>(shards[group * groupSize + j].data()));
        std::vector<unsigned char> matrix(count * k);
        BuildEncodeMatrix(k, count, matrix.data());
        std::vector<std::string> parity(count, std::string(shardLength, '\0'));
        std::vector<unsigned char*> out;
        for (std::string& p : parity)
            out.push_back(reinterpret_cast<unsigned char*>(&p[0]));
        ApplyMatrixPortable(matrix.data(), count, k, in.data(), out.data(), shardLength);

        for (unsigned j = 0; j < count; ++j) {
            const std::string path = GetRecoveryName(folderAndBase.c_str(), group * count + j + 1).Get();
            const std::string bytes = ReadFileBytes(path);
            ASSERT_EQ(bytes.size(), chunkSize) << path;
            CRecoveryHeader header;
            ASSERT_TRUE(header.Decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<unsigned>(std::min<size_t>(bytes.size(), kMaxRecoveryHeader))))
                << path;
            FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr) << path;
            EXPECT_TRUE(IsRecoveryFileSound(file, header, static_cast<unsigned>(bytes.size()))) << path;
            std::fclose(file);
            EXPECT_EQ(header.count, count);
            EXPECT_EQ(header.index, j);
            EXPECT_EQ(header.chunks, k);
            EXPECT_EQ(header.group, group);
            EXPECT_EQ(header.fileCrc, set.fileCrc);
            EXPECT_EQ(header.base, base);
            EXPECT_TRUE(bytes.compare(header.GetSize(), shardLength, parity[j]) == 0) << path;
        }
    }
    EXPECT_FALSE(fs::exists(GetRecoveryName(folderAndBase.c_str(), group * count + 1).Get()));
}

TEST_F(SplitterTest, RecoveryFilesHoldTheCodeOfTheShards)
{
    const unsigned chunkSize = FirstOverhead() + 5000;
    std::string input = Input(5000 + 3 * (chunkSize - 20) + 123);
    fs::create_directory(dir.Path() / "set");
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("set/out").c_str());
    CRecorder recorder;
    splitter.Split(recorder);
    CRecoveryWriter writer(splitter, 3);
    writer.Write(recorder);
    EXPECT_EQ(writer.GetFileCount(), 3u);
    ASSERT_EQ(ParseSet(dir.Path() / "set/out.exe").chunks.size(), 5u);
    ExpectRecoveryFiles(dir.Path() / "set/out.exe", Path("set/out"), 3, chunkSize);
}

// The first shard holds the file record as chunk 0 stores it: the large
// form for a set from standard input whatever its size, which a repair
// reads and writes back as it was.
TEST(FirstShard, KeepsTheRecordAsChunkZeroStoresIt)
{
    const struct {
        uint64_t size;
        unsigned recordLength;
    } cases[] = {{1000, 8}, {1000, 16}, {5ull << 30, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + ", record of " + std::to_string(c.recordLength));
        CFirstShard first;
        first.stubLength = 100;
        std::strcpy(first.name, "big.zip");
        first.record = {0x12345678, c.size};
        first.recordLength = c.recordLength;
        first.dataLength = 900;
        unsigned char bytes[kMaxFirstShardMiddle];
        const unsigned length = first.EncodeMiddle(bytes);
        EXPECT_EQ(GetU32(bytes + 12), c.recordLength);
        CFirstShard read;
        read.stubLength = 100;
        ASSERT_TRUE(read.DecodeMiddle(bytes, length, 1u << 20));
        EXPECT_EQ(read.recordLength, c.recordLength);
        EXPECT_EQ(read.record.size, c.size);
        EXPECT_EQ(read.record.crc, 0x12345678u);
        EXPECT_EQ(read.GetDataOffset(), first.GetDataOffset());
        unsigned char again[kMaxFirstShardMiddle];
        ASSERT_EQ(read.EncodeMiddle(again), length);
        EXPECT_EQ(std::memcmp(again, bytes, length), 0);
    }
}

TEST(RecoveryHeader, RefusesWhatNoWriterWrites)
{
    CRecoveryHeader good = {};
    good.count = 2;
    good.index = 1;
    good.chunks = 254;
    good.group = 7;
    good.fileCrc = 0x12345678;
    good.selfCrc = 0x9ABCDEF0;
    good.baseLength = 3;
    std::strcpy(good.base, "big");
    unsigned char bytes[kMaxRecoveryHeader];
    good.Encode(bytes);
    CRecoveryHeader read;
    ASSERT_TRUE(read.Decode(bytes, good.GetSize()));
    EXPECT_EQ(read.GetFirstChunk(), 7u * 254);
    EXPECT_EQ(read.selfCrc, good.selfCrc);
    const struct {
        unsigned at;
        unsigned char value;
        const char* why;
    } cases[] = {
        {0, 'X', "magic"},     {2, 0x12, "j beyond N"}, {3, 0, "no chunks"},
        {3, 255, "k + N over 256"}, {12, 0, "no base name"}, {13, '/', "a folder in the name"},
        {14, 0, "a NUL in the name"},
    };
    for (const auto& c : cases) {
        unsigned char bad[kMaxRecoveryHeader];
        std::memcpy(bad, bytes, sizeof bad);
        bad[c.at] = c.value;
        EXPECT_FALSE(read.Decode(bad, good.GetSize())) << c.why;
    }
    EXPECT_FALSE(read.Decode(bytes, good.GetSize() - 1)) << "cut short";
}

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
}

// Splits `input` into `folder`/out with recovery files computed along the
// split; returns how many it wrote.
unsigned SplitEncoding(const char* input, const fs::path& folder, unsigned chunkSize, unsigned count)
{
    fs::create_directory(folder);
    CSplitter splitter(chunkSize, input, (folder / "out").string().c_str());
    splitter.SetReads(kReadOnce);
    CRecorder recorder;
    CRecoveryEncoder encoder(splitter, count, recorder);
    splitter.SetDataSink(&encoder);
    splitter.Split(recorder);
    EXPECT_TRUE(encoder.Finish());
    return encoder.GetFileCount();
}

// The recovery files computed along the split are the second read's, byte
// for byte, around chunk and group boundaries: one chunk, a whole group, a
// group and one or two chunks more, with 1, 2 and 16 files per group.
TEST_F(SplitterTest, RecoveryFilesAlongTheSplitAreTheSecondReadsOnes)
{
    const unsigned first = 3000;
    const unsigned chunkSize = FirstOverhead() + first;
    const unsigned later = chunkSize - 20; // "out.XXX", its NUL, the header
    const struct {
        unsigned count;
        uint64_t size;
        unsigned chunks;
    } cases[] = {
        {2, first / 2, 1},
        {1, first, 1},
        {1, first + 2 * later + 7, 4},
        {2, first + 5 * later, 6},
        {16, first + 239 * later, 240},
        {16, first + 240 * later + 1, 242},
        {2, first + 253 * later + 1, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " files per group, " + std::to_string(c.chunks) +
                     " chunks");
        fs::remove_all(dir.Path() / "along");
        fs::remove_all(dir.Path() / "again");
        Input(c.size);
        const unsigned groups = (c.chunks + GetGroupSize(c.count) - 1) / GetGroupSize(c.count);
        EXPECT_EQ(SplitEncoding(Path("input.bin").c_str(), dir.Path() / "along", chunkSize, c.count),
                  groups * c.count);
        fs::create_directory(dir.Path() / "again");
        CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("again/out").c_str());
        CRecorder recorder;
        splitter.Split(recorder);
        ASSERT_EQ(splitter.GetChunkCount(), c.chunks);
        CRecoveryWriter writer(splitter, c.count);
        writer.Write(recorder);
        EXPECT_TRUE(FolderBytes(dir.Path() / "along") == FolderBytes(dir.Path() / "again"));
    }
}

// Recovery files of a run that fails are removed: here the question to
// replace an existing R01, asked at the end, is answered no, after group 1's
// files were written; the old R01 stays as it was.
TEST_F(SplitterTest, RecoveryFilesOfAFailedSplitGo)
{
    const unsigned chunkSize = FirstOverhead() + 3000;
    Input(3000 + 241 * (chunkSize - 20));
    fs::create_directory(dir.Path() / "set");
    WriteFileBytes(dir.Path() / "set/out.R01", "old");
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("set/out").c_str());
    splitter.SetReads(kReadOnce);
    CRecorder recorder;
    recorder.existsAnswers = {false};
    {
        CRecoveryEncoder encoder(splitter, 16, recorder);
        splitter.SetDataSink(&encoder);
        splitter.Split(recorder);
        EXPECT_TRUE(fs::exists(dir.Path() / "set/out.R17"));
        try {
            encoder.Finish();
            ADD_FAILURE() << "the refusal did not stop the run";
        } catch (const CSplitterException& e) {
            EXPECT_EQ(e.GetCode(), CSplitterException::errAborted);
        }
    }
    EXPECT_EQ(recorder.calls.back(), "exists " + Path("set/out.R01"));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "set/out.R01"), "old");
    for (const auto& entry : fs::directory_iterator(dir.Path() / "set"))
        EXPECT_TRUE(entry.path().filename() == "out.R01" || entry.path().filename().string().find(".R") == std::string::npos)
            << entry.path();
}

// A split that reads its input twice (its media changed between chunks)
// hands the encoder nothing: it says so and writes nothing, and the
// recovery files are left to the second read's writer.
TEST_F(SplitterTest, RecoveryFilesOfATwoReadSplitAreLeftToTheSecondRead)
{
    const unsigned chunkSize = FirstOverhead() + 3000;
    Input(3000 + 2 * (chunkSize - 20));
    fs::create_directory(dir.Path() / "set");
    CSplitter splitter(chunkSize, Path("input.bin").c_str(), Path("set/out").c_str());
    splitter.SetReads(kReadTwice);
    CRecorder recorder;
    CRecoveryEncoder encoder(splitter, 2, recorder);
    splitter.SetDataSink(&encoder);
    splitter.Split(recorder);
    EXPECT_FALSE(encoder.Finish());
    EXPECT_EQ(encoder.GetFileCount(), 0u);
    EXPECT_FALSE(fs::exists(dir.Path() / "set/out.R01"));
}

#ifndef _WIN32
// Standard input has no size: its groups are summed as whole ones, a short
// last group again from its chunk files at the end. The files hold the code
// of the set's shards (the first one with the 16-byte record chunk 0 stores)
// for an empty input, one chunk, a short group 0, a whole one, a short
// group 1 and a whole one.
TEST_F(SplitterTest, RecoveryFilesOfStandardInput)
{
    // The large record: 8 bytes less data in chunk 0 than from a file.
    const unsigned first = 3000;
    const unsigned chunkSize = FirstOverhead() + first + 8;
    const unsigned later = chunkSize - 20;
    const struct {
        unsigned count;
        size_t size;
        unsigned chunks;
    } cases[] = {
        {2, 0, 1},
        {2, first - 1, 1},
        {3, first + 4 * later - 5, 5},
        {16, first + 239 * later, 240},
        {16, first + 240 * later + 9, 242},
        {16, first + 479 * later, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " files per group, " + std::to_string(c.chunks) +
                     " chunks");
        fs::remove_all(dir.Path() / "set");
        unsigned files = 0;
        {
            CStdinPipe pipe(RandomBytes(c.size, static_cast<uint32_t>(c.size)));
            files = SplitEncoding(kStandardInput, dir.Path() / "set", chunkSize, c.count);
        }
        const unsigned groups = (c.chunks + GetGroupSize(c.count) - 1) / GetGroupSize(c.count);
        EXPECT_EQ(files, groups * c.count);
        ASSERT_EQ(ParseSet(dir.Path() / "set/out.exe").chunks.size(), c.chunks);
        ExpectRecoveryFiles(dir.Path() / "set/out.exe", Path("set/out"), c.count, chunkSize);
    }
}

// A chunk read back for its recovery files must still be the one written.
TEST_F(SplitterTest, RecoveryFilesOfStandardInputNeedTheChunksAsWritten)
{
    const unsigned chunkSize = FirstOverhead() + 3000;
    fs::create_directory(dir.Path() / "set");
    CSplitter splitter(chunkSize, kStandardInput, Path("set/out").c_str());
    CRecorder recorder;
    CRecoveryEncoder encoder(splitter, 2, recorder);
    splitter.SetDataSink(&encoder);
    {
        CStdinPipe pipe(RandomBytes(3000 + 2 * chunkSize, 7));
        splitter.Split(recorder);
    }
    std::string chunk = ReadFileBytes(dir.Path() / "set/out.001");
    chunk.back() ^= 1;
    WriteFileBytes(dir.Path() / "set/out.001", chunk);
    std::string text;
    try {
        encoder.Finish();
    } catch (const CStreamException& e) {
        text = Message(e);
    }
    EXPECT_EQ(text, "Could not read a chunk back for its recovery files");
}
#endif

} // namespace
