#include "Joiner.h"

#include "ChunkFormat.h"
#include "Crc32.h"
#include "ExceptionBase.h"
#include "PathName.h"
#include "Platform.h"
#include "StreamFile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kTextSize = 1024;

const char kNoFileData[] = "Could not get file data.";
const char kCannotCreate[] = "Could not create output file.";
const char kErrorReading[] = "Error reading %s.";
const char kMissingChunks[] = "Missing one or more file chunks. The file is not complete.";
const char kBadSequence[] = "Invalid file chunk sequence (%u).";
const char kBadChunk[] = "Invalid chunk. The file is not complete.";
const char kBadChunkCrc[] = "Invalid chunk checksum (%u).";
const char kBadFileCrc[] = "Invalid checksum.";
const char kSuccess[] = "%s written with success.";
const char kBadName[] = "Invalid file name in the chunk set.";
const char kNotComplete[] = "The file is not complete.";
const char kOutputIsChunk[] = "Could not create output file. %s is a file of this chunk set.";
const char kRebuiltChunk[] = "\nFile chunk #%u %s rebuilt from the recovery files.";
// The lost chunks are rebuilt beside the output as "<chunk name>.rebuilt",
// deleted when the run ends.
const char kRebuiltSuffix[] = ".rebuilt";

// The rebuilt file is written as "<name>.partial" (or "<name>.partial-2",
// ... when that is taken) and renamed when it has passed every check. A
// stored name too long to take the suffix within the longest file name most
// file systems allow writes "dravikx.partial" instead.
const char kPartialFallback[] = "dravikx";
constexpr unsigned kPartialSuffixRoom = 12; // ".partial-100"
constexpr unsigned kPartialTries = 100;

unsigned Smaller(uint64_t a, uint64_t b)
{
    return static_cast<unsigned>(a < b ? a : b);
}

} // namespace

CJoiner::CJoiner(IJoinerDisplay& display, const char* firstChunk, unsigned stepBytes)
    : m_display(display), m_firstChunk(firstChunk), m_outputName(), m_mayReplace(false),
      m_nextName(), m_step(kStepOpenPayload),
      m_archive(nullptr), m_output(nullptr), m_chunk(nullptr), m_remaining(0), m_fileCrc(0),
      m_totalSize(0), m_header(), m_firstHeader(), m_chunkIndex(0),
      m_copyFrom(0), m_copyTo(0), m_stepBytes(stepBytes), m_chunkCrc(0), m_chunkRead(0),
      m_writtenCrc(0), m_repair(nullptr), m_repairTried(false), m_restarted(false)
{
    CPathParts parts = SplitPath(firstChunk);
    parts.name = "";
    parts.ext = "";
    m_folder = MakePath(parts);
}

CJoiner::~CJoiner()
{
    delete m_chunk;
    delete m_output;
    delete m_archive;
    if (m_repair)
        m_repair->RemoveRebuilt();
    delete m_repair;
}

bool CJoiner::RunStep()
{
    struct CCall {
        CJoiner* joiner;
        bool result;
    } call = {this, false};
    CStr error;
    if (RunTrapped([](void* c) {
            CCall* call = static_cast<CCall*>(c);
            call->result = call->joiner->RunStepUntrapped();
        }, &call, error))
        return call.result;
    // A read or write that failed under the copy: a full disk, a chunk
    // removed or cut short while it was read. The first line of the text is
    // the reason; the second names the throw site.
    char* end = std::strchr(const_cast<char*>(error.Get()), '\n');
    if (end)
        *end = '\0';
    m_display.ShowError(error);
    m_display.ShowError(kNotComplete);
    return false;
}

bool CJoiner::RunStepUntrapped()
{
    bool result = true;
    switch (m_step) {
    case kStepOpenPayload: result = OpenPayload(); break;
    case kStepPrepareOutput: result = PrepareOutput(); break;
    case kStepCopyOwnData: result = CopyOwnData(); break;
    case kStepCopyChunkFile: result = CopyChunkFile(); break;
    case kStepCheckWholeFile: result = CheckWholeFile(); break;
    case kStepReportSuccess: result = ReportSuccess(); break;
    default: break;
    }
    // A fault that the recovery files repaired starts the join again.
    if (m_restarted) {
        m_restarted = false;
        return true;
    }
    return result;
}

void CJoiner::Error(const char* format, const char* text)
{
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, format, text ? text : "");
    m_display.ShowError(buffer);
}

void CJoiner::ErrorNumber(const char* format, unsigned number)
{
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, format, number);
    m_display.ShowError(buffer);
}

// The first step: the payload behind the first chunk, checked whole before
// anything is written: five entries of the expected sizes and plain names.
bool CJoiner::OpenPayload()
{
    // A pipe would block the open, a device may never end.
    if (!PlatformIsRegularFile(m_firstChunk)) {
        if (TryRepair())
            return true;
        Error(kNoFileData);
        return false;
    }
    delete m_archive;
    // Only the entries: the program in front of them is not needed, and a
    // large file without an archive is not read into memory.
    m_archive = new CAppendedArchive(m_firstChunk.Get(), kSkipHead);
    if (m_archive->GetEntryCount() < kChunkEntryCount || !ReadFileRecord() ||
        m_archive->GetEntryLength(kEntryChunkHeader) != kChunkHeaderSize ||
        !ReadPayloadName(kEntryFileName, m_outputName) ||
        !ReadPayloadName(kEntryNextName, m_nextName)) {
        if (TryRepair())
            return true;
        Error(kNoFileData);
        return false;
    }
    if (!IsPlainFileName(m_outputName) || !IsPlainFileName(m_nextName)) {
        if (TryRepair())
            return true;
        Error(kBadName);
        return false;
    }
    // Chunk 1's name is the base name and ".000": the recovery files are
    // named after it.
    const unsigned nextLength = static_cast<unsigned>(std::strlen(m_nextName));
    if (m_setBase.IsEmpty() && nextLength > 4) {
        const unsigned folderLength = m_folder.Length();
        char* base = m_setBase.PrepareBuffer(folderLength + nextLength - 4);
        std::memcpy(base, m_folder.Get(), folderLength);
        std::memcpy(base + folderLength, m_nextName, nextLength - 4); // without ".000"
    }
    m_step = kStepPrepareOutput;
    return true;
}

// A name entry: at most kMaxName bytes, its last one the terminating NUL.
bool CJoiner::ReadPayloadName(unsigned entry, char* name)
{
    unsigned length = m_archive->GetEntryLength(entry);
    if (length == 0 || length > kMaxName)
        return false;
    m_archive->ReadEntry(name, entry);
    return name[length - 1] == '\0';
}

// The file record, in either of its forms (ChunkFormat.h).
bool CJoiner::ReadFileRecord()
{
    unsigned length = m_archive->GetEntryLength(kEntryFileRecord);
    if (length != kFileRecordSize && length != kLargeFileRecordSize)
        return false;
    unsigned char bytes[kLargeFileRecordSize];
    m_archive->ReadEntry(bytes, kEntryFileRecord);
    CFileRecord record;
    if (!record.Decode(bytes, length))
        return false;
    m_fileCrc = record.crc;
    m_totalSize = record.size;
    return true;
}

// The display counts in u32: from 4 GiB on, the bytes written and the total
// go to it in units of 2, 4, ... bytes, which keeps their ratio.
void CJoiner::ShowProgress()
{
    unsigned shift = 0;
    while ((m_totalSize >> shift) > 0xFFFFFFFFu)
        ++shift;
    m_display.UpdateProgress(static_cast<unsigned>((m_totalSize - m_remaining) >> shift),
                             static_cast<unsigned>(m_totalSize >> shift));
}

void CJoiner::NextRange()
{
    m_copyFrom = m_copyTo;
    m_copyTo = Smaller(m_header.length, static_cast<uint64_t>(m_copyFrom) + m_stepBytes);
}

// Then: create the partial file in the current folder and take chunk 0's
// header. An existing file of the output's name stays as it is until the
// rebuilt file has passed every check, and only if the front end agrees.
bool CJoiner::PrepareOutput()
{
    unsigned char headerBytes[kChunkHeaderSize];
    m_archive->ReadEntry(headerBytes, kEntryChunkHeader);
    m_header.Decode(headerBytes);
    m_firstHeader = m_header;
    m_remaining = m_totalSize;
    // A chunk never holds more than the bytes still missing.
    if (m_header.length > m_remaining) {
        if (TryRepair())
            return true;
        Error(kBadChunk);
        return false;
    }
    if (FileExists(m_outputName)) {
        // Run in the chunks' folder, a set of "big.exe" would end over its
        // own first chunk. The later chunks are compared as they are opened.
        if (PlatformSameFile(m_outputName, m_firstChunk)) {
            Error(kOutputIsChunk, m_outputName);
            return false;
        }
        if (!m_display.MayReplace(m_outputName))
            return false;
        m_mayReplace = true;
    }
    if (!CreatePartial()) {
        Error(kCannotCreate);
        return false;
    }
    ShowProgress();
    m_display.SetStatus(m_outputName, m_chunkIndex);
    m_copyFrom = 0;
    m_copyTo = Smaller(m_header.length, m_stepBytes);
    m_step = kStepCopyOwnData;
    return true;
}

// A new file under the first free partial name: never one that exists.
bool CJoiner::CreatePartial()
{
    const char* base = m_outputName;
    if (std::strlen(base) + kPartialSuffixRoom > kMaxFileNameLength)
        base = kPartialFallback;
    for (unsigned n = 1; n <= kPartialTries; ++n) {
        char name[kMaxName + kPartialSuffixRoom];
        if (n == 1)
            PlatformFormat(name, sizeof name, "%s.partial", base);
        else
            PlatformFormat(name, sizeof name, "%s.partial-%u", base, n);
        if (FileExists(name))
            continue;
        FILE* file = PlatformCreateNew(name);
        if (!file)
            return false;
        m_partialName = name;
        m_output = new CStreamFile(file, 0, kStreamWrite, kFileOwned);
        return true;
    }
    return false;
}

// Files are compared by identity, not by name: a renamed first chunk, a
// link or another spelling of the folder still names the same file.
bool CJoiner::IsOutputOrPartial(const char* chunk) const
{
    return PlatformSameFile(chunk, m_outputName) || PlatformSameFile(chunk, m_partialName);
}

// Repeated: the first chunk's own data.
bool CJoiner::CopyOwnData()
{
    // What was written so far ends where this step writes; it may lie past
    // 4 GiB, beyond what a stream position counts.
    uint64_t at = m_totalSize - m_remaining;
    unsigned copied = 0;
    if (CStreamFile* data = m_archive->GetEntryFile(kEntryData)) {
        if (m_copyFrom < m_copyTo && m_copyFrom < data->GetLength()) {
            data->Seek(m_copyFrom);
            copied = m_output->CopyFrom(*data, m_copyTo - m_copyFrom);
        }
    } else {
        copied = m_archive->CopyEntryRange(*m_output, m_copyFrom, m_copyTo, kEntryData);
    }
    ReadBack(at, copied);
    m_remaining -= copied;
    ShowProgress();
    NextRange();
    if (m_copyFrom != m_copyTo)
        return true;
    if (!FinishChunk())
        return false;
    if (m_step == kStepCopyOwnData)
        m_step = kStepCopyChunkFile;
    return true;
}

// Repeated: the data of each later chunk file.
bool CJoiner::CopyChunkFile()
{
    unsigned wanted = m_copyTo - m_copyFrom, copied = 0;
    uint64_t at = m_totalSize - m_remaining;
    if (wanted > 0)
        copied = m_output->CopyFrom(*m_chunk, wanted);
    ReadBack(at, copied);
    m_remaining -= copied;
    ShowProgress();
    NextRange();
    // A chunk file that ends before its declared length is finished here
    // (its checksum fails) rather than walked in empty steps.
    if (m_copyFrom != m_copyTo && copied == wanted)
        return true;
    return FinishChunk();
}

// After a chunk's last byte: check it, then go on to the whole-file check or
// to the next chunk file.
bool CJoiner::FinishChunk()
{
    if (const char* fault = VerifyChunk()) {
        if (TryRepair())
            return true;
        ErrorNumber(fault, m_chunkIndex);
        Error(kBadChunk);
        return false;
    }
    if (m_remaining == 0) {
        m_step = kStepCheckWholeFile;
        return true;
    }
    return OpenNextChunk();
}

// Reads back from the disk the `count` bytes this step wrote at `from`,
// while they are still in the processor's cache, and continues the chunk's
// checksum over them: what is checked is what the file holds, not what was
// held in memory. Step after step the read-backs cover the file in order.
void CJoiner::ReadBack(uint64_t from, unsigned count)
{
    if (count == 0)
        return;
    m_chunkRead += count;
    m_output->FlushOrRaise();
    CPlatformFileView view(m_output->GetFile(), from, count);
    if (view.Data()) {
        m_chunkCrc = UpdateCrc32(view.Data(), count, m_chunkCrc);
        return;
    }
    // A second stream on the output's handle; it shares the file position,
    // so reading to the end leaves the output where it goes on.
    CStreamFile back(*m_output, static_cast<int64_t>(from), count);
    unsigned char block[kCrcBlock];
    for (unsigned left = count; left > 0;) {
        unsigned step = Smaller(left, kCrcBlock);
        back.Serialize(static_cast<void*>(block), step);
        m_chunkCrc = UpdateCrc32(block, step, m_chunkCrc);
        left -= step;
    }
}

// After a chunk's last byte: its sequence number, and the checksum of its
// data as read back from the output against its header's. The whole file's
// checksum goes on from the chunk's. Returns the text of the fault, null
// for none.
const char* CJoiner::VerifyChunk()
{
    m_output->FlushOrRaise();
    if (m_chunkIndex != m_header.index)
        return kBadSequence;
    // A chunk file that ends before its declared length fails here.
    if (m_chunkRead != m_header.length || m_chunkCrc != m_header.crc)
        return kBadChunkCrc;
    m_writtenCrc = CombineCrc32(m_writtenCrc, m_chunkCrc, m_header.length);
    return nullptr;
}

// Opens the chunk named by the previous one, always beside the first chunk.
bool CJoiner::OpenNextChunk()
{
    ++m_chunkIndex;
    m_display.SetStatus(m_nextName, m_chunkIndex);
    CStr path(m_folder);
    path += m_nextName;
    if (m_repair && m_repair->IsRebuilt(m_chunkIndex))
        path = m_repair->GetRebuiltPath(m_chunkIndex);
    delete m_chunk;
    m_chunk = nullptr;
    // A pipe would block the open, a device may never end.
    if (!PlatformIsRegularFile(path)) {
        if (TryRepair())
            return true; // the join starts again
        Error(kErrorReading, path);
        Error(kMissingChunks);
        return false;
    }
    // The rebuilt file must never land on a chunk of its own set.
    if (IsOutputOrPartial(path)) {
        Error(kOutputIsChunk, m_outputName);
        return false;
    }
    struct COpen {
        const char* path;
        CStreamFile* chunk;
    } open = {path, nullptr};
    CStr error;
    if (!RunTrapped([](void* c) {
            COpen* open = static_cast<COpen*>(c);
            open->chunk = new CStreamFile(open->path, kStreamRead, kShareDenyNone);
        }, &open, error)) {
        if (TryRepair())
            return true; // the join starts again
        Error(kErrorReading, path);
        Error(kMissingChunks);
        return false;
    }
    CStreamFile* chunk = open.chunk;
    m_chunk = chunk;
    if (!ReadChunkStart(*chunk, path)) {
        delete m_chunk;
        m_chunk = nullptr;
        return false;
    }
    m_copyFrom = 0;
    m_copyTo = Smaller(m_header.length, m_stepBytes);
    m_chunkCrc = 0;
    m_chunkRead = 0;
    return true;
}

// The next chunk's name and this chunk's header, at the start of the file.
bool CJoiner::ReadChunkStart(CStreamFile& chunk, const char* path)
{
    const unsigned length = chunk.GetLength();
    unsigned n = 0;
    for (;; ++n) {
        if (chunk.GetPosition() >= length) { // the file ends inside the stored name
            if (TryRepair())
                return true; // the join starts again
            Error(kErrorReading, path);
            Error(kBadChunk);
            return false;
        }
        if (n == kMaxName)
            break;
        chunk.Serialize(static_cast<void*>(m_nextName + n), 1);
        if (m_nextName[n] == '\0')
            break;
    }
    if (n == kMaxName || !IsPlainFileName(m_nextName)) {
        m_nextName[0] = '\0';
        if (TryRepair())
            return true; // the join starts again
        Error(kBadName);
        Error(kBadChunk);
        return false;
    }
    if (length - chunk.GetPosition() < kChunkHeaderSize) { // the file ends inside the header
        if (TryRepair())
            return true; // the join starts again
        Error(kErrorReading, path);
        Error(kBadChunk);
        return false;
    }
    m_header.Read(chunk);
    if (m_header.index != m_chunkIndex) {
        if (TryRepair())
            return true; // the join starts again
        ErrorNumber(kBadSequence, m_chunkIndex);
        Error(kMissingChunks);
        return false;
    }
    if (m_header.length > m_remaining) {
        if (TryRepair())
            return true; // the join starts again
        Error(kBadChunk);
        return false;
    }
    return true;
}

// After the last chunk: the whole file's checksum, from the bytes read back
// chunk after chunk, which cover the file in order from its first byte, and
// its size as its name finds it; then it is put in place. It is closed
// first: Windows renames no file that is open.
bool CJoiner::CheckWholeFile()
{
    m_output->Close();
    delete m_output;
    m_output = nullptr;
    int64_t size = -1;
    CFileHandle written(m_partialName, "rb");
    if (written && PlatformSeek(written, 0, SEEK_END) == 0)
        size = PlatformTell(written);
    written.Close();
    if (m_writtenCrc != m_fileCrc || size != static_cast<int64_t>(m_totalSize)) {
        Error(kBadFileCrc);
        return false;
    }
    if (!PutOutputInPlace())
        return false;
    m_step = kStepReportSuccess;
    return true;
}

// The checked file takes its stored name. Every chunk was compared with
// that name as it was opened; a file that took the name during the run is
// compared with the first chunk and needs the front end's consent, as one
// found at the start does.
bool CJoiner::PutOutputInPlace()
{
    if (FileExists(m_outputName)) {
        if (PlatformSameFile(m_outputName, m_firstChunk)) {
            Error(kOutputIsChunk, m_outputName);
            return false;
        }
        if (!m_mayReplace && !m_display.MayReplace(m_outputName))
            return false;
    }
    if (!PlatformReplaceFile(m_partialName, m_outputName)) {
        Error(kCannotCreate);
        return false;
    }
    m_partialName = "";
    return true;
}

// At the first fault of a chunk: when recovery files lie beside the chunks
// and make up for every lost one, the lost chunks are rebuilt beside the
// output and the join starts again over them. False when there is nothing
// to repair with, or (its reason shown) the recovery files fall short.
bool CJoiner::TryRepair()
{
    if (m_repairTried)
        return false;
    m_repairTried = true;
    const CStr base = m_setBase.IsEmpty() ? GetSetBase(m_firstChunk) : m_setBase;
    if (base.IsEmpty())
        return false;
    m_repair = new CSetRepair(base);
    // Past chunk 0, the join has checked it: the repair takes it as it is.
    if (m_chunkIndex > 0) {
        CFileHandle file(m_firstChunk, "rb");
        int64_t length = -1;
        if (file && PlatformSeek(file, 0, SEEK_END) == 0)
            length = PlatformTell(file);
        const CFileRecord record = {m_fileCrc, m_totalSize};
        if (length > m_archive->GetTotalSize())
            m_repair->SetFirstChunk(m_outputName, record, m_firstHeader.length, m_firstHeader.crc,
                                    static_cast<unsigned>(length - m_archive->GetTotalSize()),
                                    static_cast<uint64_t>(length));
    }
    if (!m_repair->Scan() || m_repair->GetLostCount() == 0)
        return false;
    if (!m_repair->IsRepairable()) {
        char text[kTextSize];
        DescribeLoss(*m_repair, text, sizeof text);
        m_display.ShowError(text);
        return false;
    }
    // The dialog names the first chunk being rebuilt while the repair runs.
    for (unsigned i = 0; i < m_repair->GetChunkCount(); ++i) {
        if (m_repair->GetState(i) != CSetRepair::kSound) {
            m_display.SetStatus(m_repair->GetChunkFileName(i), i);
            break;
        }
    }
    if (!m_repair->Rebuild("", kRebuiltSuffix)) {
        m_display.ShowError(m_repair->GetError());
        return false;
    }
    RestartJoin();
    m_restarted = true;
    return true;
}

// Back to the first step, over the rebuilt chunks; what was written so far
// is deleted.
void CJoiner::RestartJoin()
{
    delete m_chunk;
    m_chunk = nullptr;
    delete m_archive;
    m_archive = nullptr;
    delete m_output;
    m_output = nullptr;
    if (!m_partialName.IsEmpty())
        std::remove(m_partialName);
    m_partialName = "";
    if (m_repair->IsRebuilt(0))
        m_firstChunk = m_repair->GetRebuiltPath(0);
    m_remaining = 0;
    m_chunkIndex = 0;
    m_chunkCrc = m_chunkRead = m_writtenCrc = 0;
    m_copyFrom = m_copyTo = 0;
    m_step = kStepOpenPayload;
}

bool CJoiner::ReportSuccess()
{
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, kSuccess, m_outputName);
    // What the recovery files rebuilt, a line a chunk (as many as the box
    // holds: at most N a group).
    for (unsigned i = 0; m_repair && i < m_repair->GetChunkCount(); ++i) {
        const size_t used = std::strlen(buffer);
        if (m_repair->IsRebuilt(i))
            PlatformFormat(buffer + used, sizeof buffer - used, kRebuiltChunk, i + 1,
                           m_repair->GetChunkFileName(i).Get());
    }
    m_display.ShowInfo(buffer);
    m_step = kStepDone;
    return true;
}
