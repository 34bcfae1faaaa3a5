// The split engine: cuts one input file into a chunk set (ChunkFormat.h).
#pragma once

#include "AbStream.h"
#include "AppendedArchive.h"
#include "ChunkFormat.h"
#include "ExceptionBase.h"
#include "Str.h"
#include "StreamFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// What a split made: the recovery files are written from it.
struct CSetDescription {
    CStr inputPath;
    CStr inputName;    // the name the set stores
    CStr folderAndBase; // the chunks' folder and base name: chunk 1 is this + ".000"
    unsigned chunkSize;
    CFileRecord record;
    unsigned recordLength; // as chunk 0 stores it: 8 or 16
    unsigned firstDataLength;
    unsigned chunkCount;
};

class ISplitterListener {
public:
    // What OnProblem asks about.
    enum ProblemKind { problemNoSpace = 0, problemCannotCreate = 1 };

    virtual ~ISplitterListener() = default;
    virtual void OnChunkStart(unsigned chunkIndex) = 0;
    virtual void OnChunkDone(unsigned chunkIndex, unsigned dataLength) = 0;
    // kind: a ProblemKind. true: go on; false: stop the split ("Operation
    // aborted.").
    virtual bool OnProblem(int kind) = 0;
    // true: overwrite the existing chunk file; false: stop.
    virtual bool OnFileExists(const char* path) = 0;
    // done: input bytes placed so far (before this block), position: the
    // chunk file's size so far, total: the input size. For an input of 4 GiB
    // or more, done and total are counted in units of 2, 4, ... bytes, the
    // smallest that makes total fit: their ratio is the progress all the same.
    // Position 0 means that no chunk file is being written: the engine is
    // reading the input for its checksums (before the first chunk when the
    // set takes two reads, after the last one when it makes sure that the
    // input did not change), done counting the bytes read. Standard input
    // has no size: total is 0.
    virtual void OnProgress(unsigned done, unsigned position, unsigned total) = 0;
};

// Sees the chunk data as a split that reads its input once writes it: the
// recovery files are computed alongside (RecoveryEncoder.h). A split that
// reads its input twice (its media changed between chunks) calls nothing.
class IChunkDataSink {
public:
    virtual ~IChunkDataSink() = default;
    // Before the first chunk: whether the input has a size (standard input
    // has none), and the chunks the split will write (0 without a size).
    virtual void OnSplitStart(bool sized, unsigned chunkCount) = 0;
    // `length` bytes of chunk `index`'s data, from its byte `at` on.
    virtual void OnChunkData(unsigned index, unsigned at, const void* data, unsigned length) = 0;
    // Chunk `index` holds `length` bytes of data, whose checksum is `crc`,
    // from byte `dataOffset` of its file on (chunk 0's file is still open:
    // its record is written at the split's end).
    virtual void OnChunkWritten(unsigned index, unsigned dataOffset, unsigned length,
                                unsigned crc) = 0;
};

class CSplitterException : public CExceptionBase {
public:
    enum {
        errOutputTooSmall = 0,
        errReadInput = 1,
        errAborted = 2,
        errNoSelfExtractor = 3,
        errInputTooLarge = 4,
        errChunkIsInput = 5,
        errBadFileName = 6,
        errNameTooLong = 7,
        errNameIsChunk = 8,
        errDeviceName = 9,
    };

    CSplitterException(unsigned code, const char* file, int line);
    // The code with a text of its own, one that names the fault exactly.
    CSplitterException(unsigned code, const char* message, const char* file, int line);
    unsigned GetCode() const { return m_code; }
    static const char* GetErrorMessage(unsigned code);

private:
    unsigned m_code;
};

// Wraps the stream of the chunk being written and reports every block
// written through it to the listener.
class CStreamListener : public IAbStream {
public:
    CStreamListener(uint64_t total, uint64_t done, IAbStream& target,
                    ISplitterListener& listener);
    void Serialize(const void* data, unsigned length) override;
    void Serialize(void* data, unsigned length) override;
    // Reports `length` bytes that were just written to the target past this
    // wrapper, in kCopyBlock pieces, as a Serialize of each piece would.
    void ReportWritten(unsigned length);
    bool IsReading() const override { return m_target->IsReading(); }
    void Seek(unsigned position) override { m_target->Seek(position); }
    void SeekToBegin() override { m_target->SeekToBegin(); }
    void SeekToEnd() override { m_target->SeekToEnd(); }
    unsigned GetPosition() const override { return m_target->GetPosition(); }
    unsigned GetLength() const override { return m_target->GetLength(); }
    char* GetBuffer() override { return m_target->GetBuffer(); }

private:
    uint64_t m_total;
    uint64_t m_done;
    unsigned m_shift; // what OnProgress's done and total are shifted right by
    IAbStream* m_target;
    ISplitterListener* m_listener;
};

// The input path that means standard input.
constexpr char kStandardInput[] = "-";

// How a set is read: once, each chunk's checksum computed as it is written
// and the headers and chunk 0's file record filled in behind it, or twice,
// the checksums first, so that every chunk is final when it is closed.
// The engine reads once when the whole set fits where it goes; a set that
// needs the media changed between chunks reads twice. Tests choose.
enum SplitReads { kReadsByFreeSpace, kReadOnce, kReadTwice };

// The engine is the archive of the running splitter, whose entry 0 is the
// stub that every first chunk carries.
class CSplitter : public CAppendedArchive {
public:
    // Reads the running program's archive; raises errNoSelfExtractor when it
    // has no entry, errOutputTooSmall when chunkSize cannot hold the stub
    // entry and a header. An empty outputBase means inputPath. An inputPath
    // of kStandardInput splits standard input, stored under outputBase's
    // file name (errBadFileName without one).
    CSplitter(unsigned chunkSize, const char* inputPath, const char* outputBase);
    ~CSplitter();

    // Writes the chunk set. Raises errReadInput, errInputTooLarge,
    // errBadFileName, errDeviceName, errNameTooLong, errOutputTooSmall,
    // errChunkIsInput, errNameIsChunk, errAborted; stream errors pass through.
    void Split(ISplitterListener& listener);
    const char* GetInputPath() const { return m_inputPath; }
    // The file of chunk `index`.
    CStr GetChunkPath(unsigned index) const;
    unsigned GetChunkCount() const { return m_chunkIndex; }
    // After Split: the set it wrote.
    CSetDescription Describe() const;
    // How many chunk checksums the first pass keeps (about a million); a set
    // with more chunks checksums each chunk again just before writing it.
    // Tests lower it to take that path with small sets.
    void SetKeptChecksums(size_t count) { m_keptChecksums = count; }
    // Standard input is always read once, whatever this says.
    void SetReads(SplitReads reads) { m_reads = reads; }
    // The sink every chunk's data goes to as well on the one-read road (none
    // by default).
    void SetDataSink(IChunkDataSink* sink) { m_sink = sink; }

private:
    struct CPlan;
    struct CInput;
    void OpenInput(CInput& input);
    void BuildChunkArchive(const char* nextName, unsigned recordSize);
    void CheckChunkCount(uint64_t size) const;
    unsigned CountChunks(uint64_t size) const;
    void CheckNameLength(unsigned count) const;
    void CheckChunkNames(unsigned count) const;
    void CheckChunkName(unsigned index) const;
    void CheckStoredNameIsNoChunk() const;
    void CheckNextChunk() const;
    bool SetFits(uint64_t size) const;
    unsigned Overhead(unsigned index, const CStr& nextName) const;
    unsigned DataLength(unsigned index, const CStr& nextName, uint64_t remaining) const;
    unsigned ChecksumInput(CInput& input, std::vector<unsigned>* chunkCrcs,
                           ISplitterListener& listener);
    void CheckInputUnchanged(CInput& input, unsigned fileCrc, ISplitterListener& listener);
    bool AskToGoOn(int problem, ISplitterListener& listener);
    FILE* CreateChunk(const char* path, ISplitterListener& listener);
    CChunkHeader WriteChunk(CInput& input, const CPlan* plan, const CStr& nextName,
                            uint64_t total, uint64_t remaining, std::vector<char>& block,
                            ISplitterListener& listener, std::unique_ptr<CStreamFile>& first);

    CAppendedArchive* m_chunkArchive;
    unsigned m_chunkSize;
    CStr m_inputPath;
    CStr m_outputBase;
    CStr m_inputName;
    CStr m_spaceRoot;
    unsigned m_chunkIndex;
    unsigned m_flushedChunks; // the chunks before it are on the disk
    unsigned m_firstOverhead;
    size_t m_keptChecksums;
    SplitReads m_reads;
    IChunkDataSink* m_sink;
    // Memory the chunk archive's buffer entries point into.
    unsigned char m_fileRecord[kLargeFileRecordSize];
    CStr m_nextNameHeld;
};

// Name and extension of `path`, without drive and directory.
CStr GetFileName(const char* path);
// "X:\" for a path that begins with a drive letter, else empty.
CStr GetDriveRoot(const char* path);
// Where the free space for chunks written to `outputBase` is measured: its
// drive root on Windows, its directory elsewhere; empty means the current one.
CStr GetSpaceRoot(const char* outputBase);
// Free bytes there; kFreeSpaceUnknown (no prompt) when that cannot be told.
// winbase.h keeps a 16-bit Windows function as a function-like macro of this
// name: the parentheses keep it from expanding in a front end that includes
// windows.h first.
uint64_t(GetFreeSpace)(const char* root);

