#include "Joiner.h"

#include "Crc32.h"
#include "ExceptionBase.h"
#include "Platform.h"
#include "StreamFile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kTextSize = 1024;

const char kErrorReading[] = "Error reading %s.";
const char kMissingChunks[] = "Missing one or more file chunks. The file is not complete.";
const char kBadSequence[] = "Invalid file chunk sequence (%u).";
const char kBadChunk[] = "Invalid chunk. The file is not complete.";
const char kBadChunkCrc[] = "Invalid chunk checksum (%u).";
const char kBadFileCrc[] = "Invalid checksum.";
const char kSuccess[] = "%s written with success.";
const char kNotComplete[] = "The file is not complete.";
const char kCutShort[] = "%s is cut short: it holds %u of its %u data bytes.";
const char kRebuiltChunk[] = "\nFile chunk #%u %s rebuilt from the recovery files.";
// The lost chunks are rebuilt as "<chunk name>.rebuilt" beside the output (or
// beside the chunks, when chunk 0 is among them: the set is read from
// there), deleted when the run ends.
const char kRebuiltSuffix[] = ".rebuilt";

unsigned Smaller(uint64_t a, uint64_t b)
{
    return static_cast<unsigned>(a < b ? a : b);
}

} // namespace

CJoiner::CJoiner(IJoinerDisplay& display, const char* firstChunk, unsigned stepBytes,
                 RepeatedPartial repeated)
    : m_display(display), m_set(new CChunkSet(firstChunk)), m_repeated(repeated), m_output(nullptr),
      m_chunkName(m_set->GetFirstChunkName()), m_nextName(), m_step(kStepOpenPayload),
      m_chunk(nullptr), m_remaining(0), m_header(), m_chunkIndex(0), m_copyFrom(0), m_copyTo(0),
      m_stepBytes(stepBytes), m_chunkCrc(0), m_chunkRead(0), m_writtenCrc(0), m_repair(nullptr),
      m_repairTried(false), m_restarted(false)
{
}

CJoiner::~CJoiner()
{
    delete m_chunk;
    delete m_output;
    delete m_set;
    if (m_repair)
        m_repair->RemoveRebuilt();
    delete m_repair;
}

const char* CJoiner::GetPartialName() const
{
    return m_output ? m_output->GetPartialName() : "";
}

bool CJoiner::RunStep()
{
    if (RunStepTrapped())
        return true;
    if (m_output)
        m_output->EndFailedRun();
    return false;
}

bool CJoiner::RunStepTrapped()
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
    // removed or cut short while it was read.
    m_display.ShowError(MessageWithoutSite(error));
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
// anything is written.
bool CJoiner::OpenPayload()
{
    if (const char* problem = m_set->ReadPayload()) {
        if (TryRepair())
            return true; // the join starts again
        Error(problem);
        return false;
    }
    std::strcpy(m_nextName, m_set->GetNextName());
    m_step = kStepPrepareOutput;
    return true;
}

// The display counts in u32: from 4 GiB on, the bytes written and the total
// go to it in units of 2, 4, ... bytes, which keeps their ratio.
void CJoiner::ShowProgress()
{
    unsigned shift = 0;
    while ((TotalSize() >> shift) > 0xFFFFFFFFu)
        ++shift;
    m_display.UpdateProgress(static_cast<unsigned>((TotalSize() - m_remaining) >> shift),
                             static_cast<unsigned>(TotalSize() >> shift));
}

void CJoiner::NextRange()
{
    m_copyFrom = m_copyTo;
    m_copyTo = Smaller(m_header.length, static_cast<uint64_t>(m_copyFrom) + m_stepBytes);
}

// Then: the output file (OutputFile.h) and chunk 0's header.
bool CJoiner::PrepareOutput()
{
    m_header = m_set->GetFirstHeader();
    m_remaining = TotalSize();
    // A chunk never holds more than the bytes still missing.
    if (m_header.length > m_remaining) {
        if (TryRepair())
            return true; // the join starts again
        Error(kBadChunk);
        return false;
    }
    m_output = new COutputFile(m_display, m_set->GetFileName(), m_set->GetFirstChunk(), m_repeated);
    if (!m_output->Create())
        return false;
    ShowProgress();
    m_display.SetStatus(m_set->GetFileName(), m_chunkIndex);
    m_copyFrom = 0;
    m_copyTo = Smaller(m_header.length, m_stepBytes);
    m_step = kStepCopyOwnData;
    return true;
}

// Repeated: the first chunk's own data.
bool CJoiner::CopyOwnData()
{
    // What was written so far ends where this step writes; it may lie past
    // 4 GiB, beyond what a stream position counts.
    uint64_t at = TotalSize() - m_remaining;
    unsigned copied = 0;
    CAppendedArchive& archive = m_set->GetArchive();
    CStreamFile& output = m_output->Stream();
    if (CStreamFile* data = archive.GetEntryFile(kEntryData)) {
        if (m_copyFrom < m_copyTo && m_copyFrom < data->GetLength()) {
            data->Seek(m_copyFrom);
            copied = output.CopyFrom(*data, m_copyTo - m_copyFrom);
        }
    } else {
        copied = archive.CopyEntryRange(output, m_copyFrom, m_copyTo, kEntryData);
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
    uint64_t at = TotalSize() - m_remaining;
    if (wanted > 0)
        copied = m_output->Stream().CopyFrom(*m_chunk, wanted);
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
    if (!VerifyChunk()) {
        if (!m_restarted)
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
    CStreamFile& output = m_output->Stream();
    output.FlushOrRaise();
    CPlatformFileView view(output.GetFile(), from, count);
    if (view.Data()) {
        m_chunkCrc = UpdateCrc32(view.Data(), count, m_chunkCrc);
        return;
    }
    // A second stream on the output's handle; it shares the file position,
    // so reading to the end leaves the output where it goes on.
    CStreamFile back(output, static_cast<int64_t>(from), count);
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
// checksum goes on from the chunk's.
bool CJoiner::VerifyChunk()
{
    m_output->Stream().FlushOrRaise();
    if (m_chunkIndex != m_header.index) {
        if (TryRepair())
            return false; // the join starts again
        ErrorNumber(kBadSequence, m_chunkIndex);
        return false;
    }
    // A chunk file that ends before its declared length fails here; its
    // name tells the user which file to fetch again.
    if (m_chunkRead != m_header.length || m_chunkCrc != m_header.crc) {
        if (TryRepair())
            return false; // the join starts again
        ErrorNumber(kBadChunkCrc, m_chunkIndex);
        if (m_chunkRead < m_header.length) {
            char buffer[kTextSize];
            PlatformFormat(buffer, sizeof buffer, kCutShort, m_chunkName.Get(), m_chunkRead,
                           m_header.length);
            m_display.ShowError(buffer);
        }
        return false;
    }
    m_writtenCrc = CombineCrc32(m_writtenCrc, m_chunkCrc, m_header.length);
    return true;
}

// Opens the chunk named by the previous one, always beside the first chunk.
bool CJoiner::OpenNextChunk()
{
    ++m_chunkIndex;
    m_chunkName = m_nextName;
    m_display.SetStatus(m_nextName, m_chunkIndex);
    CStr path = m_set->GetPath(m_nextName), reason;
    delete m_chunk;
    m_chunk = nullptr;
    if (m_repair && m_repair->IsRebuilt(m_chunkIndex)) {
        // A file the repair has just written and checked.
        path = m_repair->GetRebuiltPath(m_chunkIndex);
        m_chunk = new CStreamFile(path, kStreamRead, kShareDenyNone);
    } else {
        m_chunk = m_set->OpenChunk(m_nextName, reason);
    }
    if (!m_chunk) {
        if (TryRepair())
            return true; // the join starts again
        Error(kErrorReading, path);
        Error(kMissingChunks);
        return false;
    }
    if (!m_output->IsChunk(path) && ReadStart(path)) {
        m_copyFrom = 0;
        m_copyTo = Smaller(m_header.length, m_stepBytes);
        m_chunkCrc = 0;
        m_chunkRead = 0;
        return true;
    }
    delete m_chunk;
    m_chunk = nullptr;
    return false;
}

// The next chunk's name and this chunk's header, at the start of the file.
bool CJoiner::ReadStart(const char* path)
{
    switch (ReadChunkStart(*m_chunk, m_nextName, m_header)) {
    case kEndsInName:
    case kEndsInHeader:
        if (TryRepair())
            return false; // the join starts again
        Error(kErrorReading, path);
        Error(kBadChunk);
        return false;
    case kBadNextName:
        if (TryRepair())
            return false; // the join starts again
        Error(kBadName);
        Error(kBadChunk);
        return false;
    case kChunkStartRead: break;
    }
    if (m_header.index != m_chunkIndex) {
        if (TryRepair())
            return false; // the join starts again
        ErrorNumber(kBadSequence, m_chunkIndex);
        Error(kMissingChunks);
        return false;
    }
    if (m_header.length > m_remaining) {
        if (TryRepair())
            return false; // the join starts again
        Error(kBadChunk);
        return false;
    }
    return true;
}

// After the last chunk: the whole file's checksum, from the bytes read back
// chunk after chunk, which cover the file in order from its first byte, and
// its size as its name finds it; then it is put in place.
bool CJoiner::CheckWholeFile()
{
    int64_t size = -1;
    if (!m_output->Finish(size))
        return false;
    if (m_writtenCrc != m_set->GetRecord().crc || size != static_cast<int64_t>(TotalSize())) {
        Error(kBadFileCrc);
        return false;
    }
    if (!m_output->PutInPlace())
        return false;
    m_step = kStepReportSuccess;
    return true;
}

// At the first fault of a chunk: when recovery files lie beside the chunks
// and make up for every lost one, the lost chunks are rebuilt and the join
// starts again over them. False when there is nothing to repair with, or
// (its reason shown) the recovery files fall short.
bool CJoiner::TryRepair()
{
    if (m_repairTried)
        return false;
    m_repairTried = true;
    // The recovery files are named after chunk 1 (its path without
    // ".000"); without a payload, after the file the joiner was given.
    CStr base;
    if (m_step == kStepOpenPayload) {
        if (!kRebuildsFirstChunk)
            return false;
        base = GetSetBase(m_set->GetFirstChunk());
    } else {
        const CStr next = m_set->GetPath(m_set->GetNextName());
        if (next.Length() > 4)
            std::memcpy(base.PrepareBuffer(next.Length() - 4), next.Get(), next.Length() - 4);
    }
    if (base.IsEmpty())
        return false;
    m_repair = new CSetRepair(base);
    // Past chunk 0, the join has checked it: the repair takes it as it is.
    if (m_chunkIndex > 0) {
        CFileHandle file(m_set->GetFirstChunk(), "rb");
        int64_t length = -1;
        if (file && PlatformSeek(file, 0, SEEK_END) == 0)
            length = PlatformTell(file);
        const unsigned archive = m_set->GetArchive().GetTotalSize();
        if (length > archive)
            m_repair->SetFirstChunk(m_set->GetFileName(), m_set->GetRecord(),
                                    m_set->GetFirstHeader().length, m_set->GetFirstHeader().crc,
                                    static_cast<unsigned>(length - archive),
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
    // Beside the output, unless chunk 0 itself is rebuilt: then beside the
    // chunks, where the join starts again from it.
    if (!m_repair->Rebuild(kRebuildsFirstChunk && m_repair->GetState(0) != CSetRepair::kSound,
                           kRebuiltSuffix)) {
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
    if (m_output) {
        const CStr partial = m_output->GetPartialName();
        delete m_output;
        m_output = nullptr;
        if (!partial.IsEmpty())
            std::remove(partial);
    }
    if (kRebuildsFirstChunk && m_repair->IsRebuilt(0)) {
        delete m_set;
        m_set = new CChunkSet(m_repair->GetRebuiltPath(0));
    }
    m_chunkName = m_set->GetFirstChunkName();
    m_remaining = 0;
    m_chunkIndex = 0;
    m_chunkCrc = m_chunkRead = m_writtenCrc = 0;
    m_copyFrom = m_copyTo = 0;
    m_step = kStepOpenPayload;
}

bool CJoiner::ReportSuccess()
{
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, kSuccess, m_set->GetFileName());
    // What the recovery files rebuilt, a line a chunk (at most N a group).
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
