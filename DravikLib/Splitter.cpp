#include "Splitter.h"

#include "Crc32.h"
#include "LittleEndian.h"
#include "PathName.h"
#include "Platform.h"
#include "StreamFile.h"
#include "StreamMemory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sets with more chunks than this do not keep every chunk's checksum from
// the first pass (4 MiB of them); each chunk is then checksummed just before
// it is written.
constexpr size_t kMaxPlannedChunks = 1u << 20;

// The block the input is read and the chunks are written in, the C
// library's streams unbuffered: each byte is copied by the system only, as
// split(1) copies it, and a block ends where a chunk's data ends. 128 KiB
// is what split(1) uses; 1 MiB writes measured several times slower on
// Linux page cache.
constexpr unsigned kFileBuffer = 1u << 17;

// A file whose stamp is this close to the split's start (or later) may
// have been written during the split without its stamp changing: a write in
// the same tick of the file system's clock (FAT counts 2 s) leaves it as it
// was, and a network share's clock may be a few seconds off ours. Such a
// file is read again at the end, to compare its checksum.
constexpr int64_t kStampMargin = 10ll * 1000000000;

const char kInputChanged[] = "Input file changed while it was being split";

// OnProgress's done and total are shifted right by this much, so that the
// input's size fits 32 bits.
unsigned ProgressShift(uint64_t total)
{
    unsigned shift = 0;
    while ((total >> shift) > 0xFFFFFFFFu)
        ++shift;
    return shift;
}

CStr ChunkFileName(const char* base, unsigned index)
{
    return GetFileName(GetChunkName(base, index));
}

// A name the set stores must be one every joiner accepts, the stub on
// Windows included: a set that cannot be rebuilt is worse than no set.
void CheckFileName(const char* name)
{
    if (std::strlen(name) > kMaxFileNameLength)
        DRAVIK_THROW(CSplitterException, CSplitterException::errNameTooLong);
    char text[kMaxName + 64];
    if (IsWindowsDeviceName(name)) {
        PlatformFormat(text, sizeof text, "The file name %s is a device name on Windows.", name);
        DRAVIK_THROW(CSplitterException, CSplitterException::errDeviceName, text);
    }
    int bad = FindBadNameChar(name);
    if (bad < 0)
        bad = FindWindowsBadChar(name);
    if (bad < 0 && EndsInDotOrSpace(name)) {
        PlatformFormat(text, sizeof text, "Invalid character '%c' at the end of the file name.",
                       name[std::strlen(name) - 1]);
        DRAVIK_THROW(CSplitterException, CSplitterException::errBadFileName, text);
    }
    if (bad < 0)
        return;
    if (bad < 0x20 || bad == 0x7F)
        PlatformFormat(text, sizeof text, "Invalid character 0x%02X in the file name.", bad);
    else if (bad > 0x7F)
        PlatformFormat(text, sizeof text, "Invalid character U+%04X in the file name.", bad);
    else
        PlatformFormat(text, sizeof text, "Invalid character '%c' in the file name.", bad);
    DRAVIK_THROW(CSplitterException, CSplitterException::errBadFileName, text);
}

// File names as Windows compares them: ASCII letters in either case match.
bool SameNameOnWindows(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

} // namespace

// The first of two reads: every chunk's checksum, and from those the file's.
struct CSplitter::CPlan {
    unsigned fileCrc = 0;
    std::vector<unsigned> chunkCrcs; // empty when the set has too many chunks
};

// What is split: a regular file, whose size and stamp are taken when the
// split starts, or standard input, which ends when its writer is done.
struct CSplitter::CInput {
    FILE* file = nullptr;
    std::unique_ptr<CFileHandle> opened; // the file, closed on every way out
    bool sized = false;
    uint64_t size = 0;
    bool stamped = false;
    CFileStamp stamp = {};
    int64_t startClock = 0;
};

CSplitterException::CSplitterException(unsigned code, const char* file, int line)
    : CExceptionBase(GetErrorMessage(code), file, line), m_code(code)
{
}

CSplitterException::CSplitterException(unsigned code, const char* message, const char* file,
                                       int line)
    : CExceptionBase(message, file, line), m_code(code)
{
}

const char* CSplitterException::GetErrorMessage(unsigned code)
{
    switch (code) {
    case errOutputTooSmall: return "File output size is too small.";
    case errReadInput: return "Can't read input file.";
    case errAborted: return "Operation aborted.";
    case errNoSelfExtractor: return "Could not get self-extractor.";
    case errInputTooLarge: return "Input file is too large.";
    case errChunkIsInput: return "A chunk file would overwrite the input file.";
    case errBadFileName: return "Invalid character in the file name.";
    case errNameTooLong: return "File name too long for the chunk files.";
    case errNameIsChunk: return "The file name is also the name of one of its chunks.";
    case errDeviceName: return "The file name is a device name on Windows.";
    default: return "Unknown error.";
    }
}

CStreamListener::CStreamListener(uint64_t total, uint64_t done, IAbStream& target,
                                 ISplitterListener& listener)
    : m_total(total), m_done(done), m_shift(ProgressShift(total)), m_target(&target),
      m_listener(&listener)
{
}

void CStreamListener::Serialize(const void* data, unsigned length)
{
    Serialize(const_cast<void*>(data), length);
}

void CStreamListener::Serialize(void* data, unsigned length)
{
    m_target->Serialize(data, length);
    m_listener->OnProgress(static_cast<unsigned>(m_done >> m_shift), m_target->GetPosition(),
                           static_cast<unsigned>(m_total >> m_shift));
    m_done = m_total - m_done > length ? m_done + length : m_total;
}

void CStreamListener::ReportWritten(unsigned length)
{
    const unsigned position = m_target->GetPosition() - length;
    for (unsigned at = 0; at < length;) {
        const unsigned step = length - at < kCopyBlock ? length - at : kCopyBlock;
        at += step;
        m_listener->OnProgress(static_cast<unsigned>(m_done >> m_shift), position + at,
                               static_cast<unsigned>(m_total >> m_shift));
        m_done = m_total - m_done > step ? m_done + step : m_total;
    }
}

CSplitter::CSplitter(unsigned chunkSize, const char* inputPath, const char* outputBase)
    : CAppendedArchive(GetModulePath()), m_chunkArchive(nullptr), m_chunkSize(chunkSize),
      m_inputPath(inputPath), m_outputBase(outputBase), m_inputName(GetFileName(inputPath)),
      m_chunkIndex(0), m_flushedChunks(0), m_firstOverhead(0),
      m_keptChecksums(kMaxPlannedChunks), m_reads(kReadsByFreeSpace), m_sink(nullptr),
      m_fileRecord()
{
    if (GetEntryCount() == 0)
        DRAVIK_THROW(CSplitterException, CSplitterException::errNoSelfExtractor);
    if (chunkSize < static_cast<uint64_t>(GetEntrySize(kEntryStub)) + kChunkHeaderSize)
        DRAVIK_THROW(CSplitterException, CSplitterException::errOutputTooSmall);
    if (std::strcmp(inputPath, kStandardInput) == 0) {
        // Standard input has no name of its own: the set stores the output's.
        if (GetFileName(m_outputBase).IsEmpty())
            DRAVIK_THROW(CSplitterException, CSplitterException::errBadFileName,
                         "Standard input needs an output name.");
        m_inputName = GetFileName(m_outputBase);
    }
    if (m_outputBase.IsEmpty())
        m_outputBase = m_inputPath;
    m_spaceRoot = GetSpaceRoot(m_outputBase);
}

CSplitter::~CSplitter()
{
    delete m_chunkArchive;
}

// Chunk 0's archive: the stub as head and the entries up to the next name,
// with a file record of `recordSize` bytes. The header and data entries are
// added when chunk 0 is written; placeholders for them count into
// firstOverhead, every byte of chunk 0 but its data.
void CSplitter::BuildChunkArchive(const char* nextName, unsigned recordSize)
{
    CStreamMemory stub;
    CopyEntry(stub, kEntryStub);
    delete m_chunkArchive;
    m_chunkArchive = nullptr;
    m_chunkArchive = new CAppendedArchive(stub.GetBuffer(), stub.GetLength());
    m_nextNameHeld = nextName;
    // Entries in ChunkEntry order; the archive names them DATA0, DATA1, ...
    m_chunkArchive->AddBuffer(m_inputName.Get(), m_inputName.Length() + 1);
    m_chunkArchive->AddBuffer(m_fileRecord, recordSize);
    m_chunkArchive->AddBuffer(m_nextNameHeld.Get(), m_nextNameHeld.Length() + 1);
    const unsigned char headerPlaceholder[kChunkHeaderSize] = {};
    const unsigned char dataPlaceholder = 0;
    m_chunkArchive->AddBuffer(headerPlaceholder, kChunkHeaderSize);
    m_chunkArchive->AddBuffer(&dataPlaceholder, 1);
    m_firstOverhead = m_chunkArchive->GetTotalSize() - 1;
    m_chunkArchive->RemoveEntry(kEntryData);
    m_chunkArchive->RemoveEntry(kEntryChunkHeader);
}

// Bytes of chunk `index` that are not data.
unsigned CSplitter::Overhead(unsigned index, const CStr& nextName) const
{
    return index == 0 ? m_firstOverhead : GetChunkOverhead(nextName.Length());
}

// Data bytes of chunk `index`: what the chunk size (for chunk 0, no more
// than kMaxFirstChunkSize) leaves beside the chunk's other bytes, no more
// than the input still holds.
unsigned CSplitter::DataLength(unsigned index, const CStr& nextName, uint64_t remaining) const
{
    unsigned size = index == 0 && m_chunkSize > kMaxFirstChunkSize ? kMaxFirstChunkSize : m_chunkSize;
    unsigned room = size - Overhead(index, nextName);
    return remaining < room ? static_cast<unsigned>(remaining) : room;
}

// Chunk indexes are u32. Every later chunk holds at least the room that a
// next name 5 characters longer than chunk 1's leaves ("%03X" of a u32 grows
// to 8 digits); a size that would need more chunks than the index counts
// cannot be split. With the stub's smallest chunks that is past 200 TB.
void CSplitter::CheckChunkCount(uint64_t size) const
{
    const unsigned longestName = ChunkFileName(m_outputBase, 1).Length() + 5;
    const uint64_t leastRoom = m_chunkSize - GetChunkOverhead(longestName);
    if (size >= leastRoom * 0xFFFFFFFEull)
        DRAVIK_THROW(CSplitterException, CSplitterException::errInputTooLarge);
}

// The number of chunk files an input of `size` bytes gives.
unsigned CSplitter::CountChunks(uint64_t size) const
{
    unsigned count = 0;
    for (uint64_t remaining = size; remaining > 0; ++count)
        remaining -= DataLength(count, ChunkFileName(m_outputBase, count + 1), remaining);
    return count;
}

// Chunk names differ only in their extension, which grows with the index:
// the longest is the one the last chunk stores for its successor.
void CSplitter::CheckNameLength(unsigned count) const
{
    if (ChunkFileName(m_outputBase, count > 1 ? count : 1).Length() > kMaxFileNameLength)
        DRAVIK_THROW(CSplitterException, CSplitterException::errNameTooLong);
}

// Every chunk name of the set, before anything is written. A chunk that is
// the input (the same file, whatever its name) would destroy it half way,
// after earlier chunks had already replaced other files. A stored name that
// is a chunk's name could never be rebuilt: run in the chunks' folder, the
// joiner would write over its own set (Windows matches names in either case).
void CSplitter::CheckChunkNames(unsigned count) const
{
    for (unsigned index = 0; index < count; ++index)
        CheckChunkName(index);
}

void CSplitter::CheckChunkName(unsigned index) const
{
    CStr path = GetChunkName(m_outputBase, index);
    if (FileExists(path) && PlatformSameFile(path, m_inputPath))
        DRAVIK_THROW(CSplitterException, CSplitterException::errChunkIsInput);
    if (!SameNameOnWindows(GetFileName(path), m_inputName))
        return;
    char text[kMaxName + 64];
    PlatformFormat(text, sizeof text, "The file name %s is also the name of one of its chunks.",
                   m_inputName.Get());
    DRAVIK_THROW(CSplitterException, CSplitterException::errNameIsChunk, text);
}

// Standard input's set has no known end: the chunks that could bear the
// stored name are the first one (a name ending in ".exe") and the one that
// its extension numbers ("%03X" of the index - 1), checked before anything
// is written.
void CSplitter::CheckStoredNameIsNoChunk() const
{
    CheckChunkName(0);
    const char* dot = std::strrchr(m_inputName, '.');
    if (!dot || std::strlen(dot + 1) < 3 || std::strlen(dot + 1) > 8 ||
        std::strspn(dot + 1, "0123456789ABCDEFabcdef") != std::strlen(dot + 1))
        return;
    const unsigned long number = std::strtoul(dot + 1, nullptr, 16);
    if (number < 0xFFFFFFFEul)
        CheckChunkName(static_cast<unsigned>(number) + 1);
}

// Standard input's size is known at its end only: each chunk is checked
// before it is written, as CheckChunkCount and CheckNameLength check a file's
// whole set.
void CSplitter::CheckNextChunk() const
{
    if (m_chunkIndex == 0xFFFFFFFFu)
        DRAVIK_THROW(CSplitterException, CSplitterException::errInputTooLarge);
    if (ChunkFileName(m_outputBase, m_chunkIndex + 1).Length() > kMaxFileNameLength)
        DRAVIK_THROW(CSplitterException, CSplitterException::errNameTooLong);
}

// Whether the whole set of an input of `size` bytes fits where it goes, in
// the free space and the room of the chunk files it overwrites (asked about
// only when the free space alone is short). Where the free space cannot be
// told, nothing will be asked about it either.
bool CSplitter::SetFits(uint64_t size) const
{
    uint64_t free = GetFreeSpace(m_spaceRoot);
    if (free == kFreeSpaceUnknown)
        return true;
    uint64_t needed = 0;
    unsigned count = 0;
    for (uint64_t remaining = size; remaining > 0; ++count) {
        CStr nextName = ChunkFileName(m_outputBase, count + 1);
        unsigned length = DataLength(count, nextName, remaining);
        needed += length + Overhead(count, nextName);
        remaining -= length;
    }
    for (unsigned index = 0; index < count && free < needed; ++index)
        free += PlatformReclaimableSize(GetChunkName(m_outputBase, index));
    return needed <= free;
}

// Reads the input from its position to its end and returns its checksum;
// with chunkCrcs, keeps every chunk's (as the set will cut it) while there
// are no more than m_keptChecksums, none when there are more. Reports
// progress at position 0, so that a listener can stop this read too.
unsigned CSplitter::ChecksumInput(CInput& input, std::vector<unsigned>* chunkCrcs,
                                  ISplitterListener& listener)
{
    std::vector<unsigned char> buffer(kFileBuffer);
    unsigned char* block = buffer.data();
    const unsigned shift = ProgressShift(input.size);
    const unsigned total = static_cast<unsigned>(input.size >> shift);
    unsigned index = 0, fileCrc = 0;
    uint64_t remaining = input.size;
    unsigned chunkLength = DataLength(0, ChunkFileName(m_outputBase, 1), remaining);
    unsigned left = chunkLength, chunkCrc = 0;
    while (remaining > 0) {
        listener.OnProgress(static_cast<unsigned>((input.size - remaining) >> shift), 0, total);
        unsigned step = remaining < kFileBuffer ? static_cast<unsigned>(remaining) : kFileBuffer;
        errno = 0;
        if (std::fread(block, 1, step, input.file) != step)
            DRAVIK_THROW(CStreamException, ReadErrorText(input.file, errno));
        for (unsigned at = 0; at < step;) {
            unsigned take = step - at < left ? step - at : left;
            chunkCrc = UpdateCrc32(block + at, take, chunkCrc);
            at += take;
            left -= take;
            remaining -= take;
            if (left > 0)
                continue;
            fileCrc = CombineCrc32(fileCrc, chunkCrc, chunkLength);
            if (chunkCrcs && chunkCrcs->size() <= m_keptChecksums)
                chunkCrcs->push_back(chunkCrc);
            ++index;
            chunkLength = left = DataLength(index, ChunkFileName(m_outputBase, index + 1), remaining);
            chunkCrc = 0;
        }
    }
    if (chunkCrcs && chunkCrcs->size() > m_keptChecksums)
        chunkCrcs->clear();
    return fileCrc;
}

// After the last chunk, the input must still be the file that was split:
// no byte past the size it had (a download still running), the same size
// and stamp, and, where the stamp cannot rule out a write during the split,
// the same checksum when it is read again.
void CSplitter::CheckInputUnchanged(CInput& input, unsigned fileCrc, ISplitterListener& listener)
{
    errno = 0;
    if (std::fgetc(input.file) != EOF)
        DRAVIK_THROW(CStreamException, kInputChanged);
    if (std::ferror(input.file))
        DRAVIK_THROW(CStreamException, ReadErrorText(input.file, errno));
    CFileStamp now;
    if (input.stamped && PlatformFileStamp(input.file, now)) {
        if (!(now == input.stamp))
            DRAVIK_THROW(CStreamException, kInputChanged);
        const int64_t since = input.startClock - kStampMargin;
        if (input.stamp.modified < since || input.stamp.changed < since)
            return;
    }
    if (PlatformSeek(input.file, 0, SEEK_SET) != 0)
        DRAVIK_THROW(CStreamException, "Error reading file");
    if (ChecksumInput(input, nullptr, listener) != fileCrc)
        DRAVIK_THROW(CStreamException, kInputChanged);
}

// A disk problem is where the user may change the medium: the chunks on
// the one in the drive are on its disk before the question, not in the
// system's cache.
bool CSplitter::AskToGoOn(int problem, ISplitterListener& listener)
{
    for (; m_flushedChunks < m_chunkIndex; ++m_flushedChunks)
        PlatformFlushToDisk(GetChunkName(m_outputBase, m_flushedChunks));
    return listener.OnProblem(problem);
}

// Creates a chunk file; when that fails, asks whether to go on and, if so,
// tries again.
FILE* CSplitter::CreateChunk(const char* path, ISplitterListener& listener)
{
    for (;;) {
        FILE* file = std::fopen(path, "wb");
        if (file) {
            std::setvbuf(file, nullptr, _IONBF, 0);
            return file;
        }
        if (!AskToGoOn(ISplitterListener::problemCannotCreate, listener))
            DRAVIK_THROW(CSplitterException, CSplitterException::errAborted);
    }
}

namespace {

// Whether a stream that has no size holds another byte; it is read and put
// back.
bool GoesOn(FILE* input)
{
    errno = 0;
    int next = std::fgetc(input);
    if (std::ferror(input))
        DRAVIK_THROW(CStreamException, ReadErrorText(input, errno));
    return next != EOF && std::ungetc(next, input) != EOF;
}

} // namespace

// Opens the input, unbuffered, and takes its size and stamp.
void CSplitter::OpenInput(CInput& input)
{
    if (std::strcmp(m_inputPath, kStandardInput) == 0) {
        input.file = PlatformStandardInput();
        std::setvbuf(input.file, nullptr, _IONBF, 0);
        return;
    }
    // Only a regular file has a size and an end: opening a pipe for reading
    // waits for a writer, a device may never end, and Linux opens a folder
    // for reading too.
    if (!PlatformIsRegularFile(m_inputPath))
        DRAVIK_THROW(CSplitterException, CSplitterException::errReadInput);
    input.opened.reset(new CFileHandle(m_inputPath, "rb"));
    input.file = input.opened->Get();
    if (!input.file)
        DRAVIK_THROW(CSplitterException, CSplitterException::errReadInput);
    std::setvbuf(input.file, nullptr, _IONBF, 0);
    input.startClock = PlatformClock();
    input.stamped = PlatformFileStamp(input.file, input.stamp);
    int64_t size = -1;
    if (PlatformSeek(input.file, 0, SEEK_END) == 0)
        size = PlatformTell(input.file);
    if (size < 0 || PlatformSeek(input.file, 0, SEEK_SET) != 0)
        DRAVIK_THROW(CSplitterException, CSplitterException::errReadInput);
    // The files of /proc say they are empty and are not: what cannot tell
    // its size cannot be split.
    if (size == 0 && std::fgetc(input.file) != EOF)
        DRAVIK_THROW(CSplitterException, CSplitterException::errReadInput);
    input.sized = true;
    input.size = static_cast<uint64_t>(size);
}

void CSplitter::Split(ISplitterListener& listener)
{
    m_chunkIndex = 0;
    m_flushedChunks = 0;
    CInput input;
    OpenInput(input);
    const uint64_t total = input.size;

    // Every chunk name is the first one's with another extension.
    CheckFileName(m_inputName);
    CheckFileName(ChunkFileName(m_outputBase, 1));
    CFileRecord record = {0, total};
    const unsigned recordSize = input.sized ? record.GetStoredSize() : kLargeFileRecordSize;
    record.Encode(m_fileRecord, recordSize);
    BuildChunkArchive(ChunkFileName(m_outputBase, 1), recordSize);
    // A chunk size that leaves chunk 0 no room for data could never finish.
    if (m_chunkSize <= m_firstOverhead)
        DRAVIK_THROW(CSplitterException, CSplitterException::errOutputTooSmall);
    unsigned count = 0;
    if (input.sized) {
        CheckChunkCount(total);
        count = CountChunks(total);
        CheckNameLength(count);
        CheckChunkNames(count);
    } else {
        CheckStoredNameIsNoChunk();
    }

    // Two reads where the set does not fit: its media are changed between
    // chunks, and a chunk carried away cannot be filled in afterwards.
    bool readOnce = !input.sized || m_reads == kReadOnce ||
                    (m_reads == kReadsByFreeSpace && SetFits(total));
    if (m_sink && readOnce)
        m_sink->OnSplitStart(input.sized, count);
    CPlan plan;
    if (!readOnce) {
        plan.fileCrc = ChecksumInput(input, &plan.chunkCrcs, listener);
        if (PlatformSeek(input.file, 0, SEEK_SET) != 0)
            DRAVIK_THROW(CStreamException, "Error reading file");
        record.crc = plan.fileCrc;
        record.Encode(m_fileRecord, recordSize);
    }

    // Chunk 0 stays open on the one-read road until its record is known.
    std::unique_ptr<CStreamFile> first;
    std::vector<char> block(kFileBuffer);
    CStr nextName = m_nextNameHeld;
    unsigned writtenCrc = 0;
    uint64_t placed = 0;
    for (bool more = !input.sized || total > 0; more;) {
        if (!input.sized)
            CheckNextChunk();
        const uint64_t remaining = input.sized ? total - placed : UINT64_MAX;
        const CChunkHeader header = WriteChunk(input, readOnce ? nullptr : &plan, nextName, total,
                                               remaining, block, listener, first);
        writtenCrc = CombineCrc32(writtenCrc, header.crc, header.length);
        placed += header.length;
        ++m_chunkIndex;
        // Standard input ends inside a chunk, or right after it.
        more = input.sized ? placed < total
                           : header.length == DataLength(m_chunkIndex - 1, nextName, remaining) &&
                                 GoesOn(input.file);
        nextName = ChunkFileName(m_outputBase, m_chunkIndex + 1);
    }
    // Without kept checksums each chunk was checksummed just before it was
    // written: the chunks together must still be the file of the first pass.
    if (!readOnce && writtenCrc != plan.fileCrc)
        DRAVIK_THROW(CStreamException, kInputChanged);
    if (input.sized)
        CheckInputUnchanged(input, writtenCrc, listener);
    if (first) {
        // Filled in last: the whole file's checksum and size.
        record = {writtenCrc, placed};
        record.Encode(m_fileRecord, recordSize);
        first->FlushOrRaise();
        first->Seek(m_chunkArchive->GetEntryDataOffset(kEntryFileRecord));
        first->Serialize(static_cast<const void*>(m_fileRecord), recordSize);
        first->Close();
    }
}

namespace {

// Copies `length` bytes of the input (fewer only when standard input ends
// first) to `chunk` in `block`s, continuing `crc` over them and handing them
// to `sink` (if any) as chunk `index`'s; `progress` reports each block as the
// kCopyBlock writes it stands for. Returns the bytes copied.
unsigned CopyData(FILE* input, bool sized, unsigned length, CStreamFile& chunk,
                  CStreamListener& progress, std::vector<char>& block, unsigned& crc,
                  IChunkDataSink* sink, unsigned index)
{
    unsigned moved = 0;
    while (moved < length) {
        unsigned step = length - moved < block.size() ? length - moved
                                                       : static_cast<unsigned>(block.size());
        errno = 0;
        size_t got = std::fread(block.data(), 1, step, input);
        if (got != step && (sized || std::ferror(input)))
            DRAVIK_THROW(CStreamException, ReadErrorText(input, errno));
        if (got == 0)
            break;
        crc = UpdateCrc32(block.data(), static_cast<unsigned>(got), crc);
        chunk.Serialize(static_cast<const void*>(block.data()), static_cast<unsigned>(got));
        if (sink)
            sink->OnChunkData(index, moved, block.data(), static_cast<unsigned>(got));
        progress.ReportWritten(static_cast<unsigned>(got));
        moved += static_cast<unsigned>(got);
    }
    return moved;
}

} // namespace

// One turn of the split: announce, check, create and write chunk
// m_chunkIndex. With a plan, the header carries the checksum of the first
// read and the data must match it; without, the header is filled in behind
// the data, and chunk 0 goes to `first`, open for its file record. Returns
// the chunk's header.
CChunkHeader CSplitter::WriteChunk(CInput& input, const CPlan* plan, const CStr& nextName,
                                   uint64_t total, uint64_t remaining, std::vector<char>& block,
                                   ISplitterListener& listener, std::unique_ptr<CStreamFile>& first)
{
    const unsigned index = m_chunkIndex;
    listener.OnChunkStart(index);
    CStr path = GetChunkName(m_outputBase, index);
    uint64_t free = GetFreeSpace(m_spaceRoot);
    const unsigned overhead = Overhead(index, nextName);
    if (FileExists(path)) {
        // Splitting big.exe into big.exe would destroy the input.
        if (PlatformSameFile(path, m_inputPath))
            DRAVIK_THROW(CSplitterException, CSplitterException::errChunkIsInput);
        if (!listener.OnFileExists(path))
            DRAVIK_THROW(CSplitterException, CSplitterException::errAborted);
        // Overwriting gives the old chunk's room back: the same set split
        // again onto a nearly full floppy fits.
        if (free != kFreeSpaceUnknown)
            free += PlatformReclaimableSize(path);
    }
    const unsigned dataLength = DataLength(index, nextName, remaining);
    if (free < static_cast<uint64_t>(dataLength) + overhead &&
        !AskToGoOn(ISplitterListener::problemNoSpace, listener))
        DRAVIK_THROW(CSplitterException, CSplitterException::errAborted);
    std::unique_ptr<CStreamFile> chunk(
        new CStreamFile(CreateChunk(path, listener), 0, kStreamWrite, kFileOwned));

    CChunkHeader header = {0, dataLength, index};
    if (plan)
        header.crc = index < plan->chunkCrcs.size() ? plan->chunkCrcs[index]
                                                   : GetRangeCrc32(input.file, dataLength);
    unsigned char headerBytes[kChunkHeaderSize];
    header.Encode(headerBytes);
    // Standard input has no size: its progress has no total.
    CStreamListener progress(total, input.sized ? total - remaining : 0, *chunk, listener);
    unsigned headerAt, lengthAt;
    if (index == 0) {
        m_chunkArchive->AddBuffer(headerBytes, kChunkHeaderSize);
        headerAt = m_chunkArchive->GetEntryDataOffset(kEntryChunkHeader);
        m_chunkArchive->WriteOpen(progress, dataLength);
        // The header's bytes live on this stack only.
        m_chunkArchive->RemoveEntry(kEntryChunkHeader);
        lengthAt = chunk->GetPosition() - 4;
    } else {
        chunk->Serialize(static_cast<const void*>(nextName.Get()), nextName.Length() + 1);
        headerAt = chunk->GetPosition();
        chunk->Serialize(static_cast<const void*>(headerBytes), kChunkHeaderSize);
        lengthAt = headerAt + 4;
    }
    unsigned crc = 0;
    const unsigned dataOffset = chunk->GetPosition();
    IChunkDataSink* const sink = plan ? nullptr : m_sink;
    const unsigned length = CopyData(input.file, input.sized, dataLength, *chunk, progress, block,
                                     crc, sink, index);
    if (index == 0)
        m_chunkArchive->WriteTrailer(progress);
    if (plan && crc != header.crc)
        DRAVIK_THROW(CStreamException, kInputChanged);
    if (!plan) {
        // Filled in behind the data, the file still open. The flush first
        // reports a write that failed as such, not as a failed seek.
        chunk->FlushOrRaise();
        header.crc = crc;
        header.length = length;
        header.Encode(headerBytes);
        chunk->Seek(headerAt);
        chunk->Serialize(static_cast<const void*>(headerBytes), kChunkHeaderSize);
        if (index == 0 && length != dataLength) {
            chunk->Seek(lengthAt);
            WriteU32(*chunk, length);
        }
    }
    if (index == 0 && !plan)
        first = std::move(chunk);
    else
        chunk->Close();
    if (sink)
        sink->OnChunkWritten(index, dataOffset, length, crc);
    listener.OnChunkDone(index, length);
    return header;
}

CStr CSplitter::GetChunkPath(unsigned index) const
{
    return GetChunkName(m_outputBase, index);
}

CSetDescription CSplitter::Describe() const
{
    CSetDescription set;
    set.inputPath = m_inputPath;
    set.inputName = m_inputName;
    const CStr first = GetChunkName(m_outputBase, 1);
    const unsigned length = first.Length() - 4; // without ".000"
    std::memcpy(set.folderAndBase.PrepareBuffer(length), first.Get(), length);
    set.chunkSize = m_chunkSize;
    // The bytes past a small record are 0: read as a large one, it is the same.
    set.record.Decode(m_fileRecord, kLargeFileRecordSize);
    set.recordLength = m_chunkArchive ? m_chunkArchive->GetEntryLength(kEntryFileRecord) : 0;
    set.firstDataLength = DataLength(0, m_nextNameHeld, set.record.size);
    set.chunkCount = m_chunkIndex;
    return set;
}

CStr GetFileName(const char* path)
{
    CPathParts parts = SplitPath(path);
    CStr name = parts.name;
    name += parts.ext;
    return name;
}

CStr GetDriveRoot(const char* path)
{
    CPathParts parts = SplitPath(path);
    char letter = parts.drive.IsEmpty() ? '\0' : parts.drive.Get()[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return CStr();
    char root[4] = {letter, ':', '\\', '\0'};
    return CStr(root);
}

CStr GetSpaceRoot(const char* outputBase)
{
    return PlatformHasDrives() ? GetDriveRoot(outputBase) : SplitPath(outputBase).dir;
}

uint64_t GetFreeSpace(const char* root)
{
    return PlatformFreeSpace(root);
}
