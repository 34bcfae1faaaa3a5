#include "Joiner.h"

#include "Crc32.h"
#include "ExceptionBase.h"
#include "Platform.h"
#include "StreamFile.h"

#include <cerrno>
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
      m_stepBytes(stepBytes), m_chunkCrc(0), m_chunkRead(0), m_writtenCrc(0), m_rebuild(),
      m_repair(nullptr), m_repairTried(false), m_movedOn(false)
{
}

CJoiner::~CJoiner()
{
    delete m_chunk;
    delete m_output;
    delete m_set;
    if constexpr (kRebuildsFirstChunk) {
        if (m_repair)
            m_repair->RemoveRebuilt();
        delete m_repair;
    }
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
    case kStepOpenChunk: result = OpenNextChunk(); break;
    case kStepRebuildGroup: result = RebuildGroup(); break;
    case kStepCheckWholeFile: result = CheckWholeFile(); break;
    case kStepReportSuccess: result = ReportSuccess(); break;
    default: break;
    }
    // A fault that the recovery files make up for: the join goes on.
    if (m_movedOn) {
        m_movedOn = false;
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
    return FinishChunk();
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
        if (!m_movedOn)
            Error(kBadChunk);
        return false;
    }
    GoOn();
    return m_step != kStepOpenChunk || OpenNextChunk();
}

// After a chunk, copied and checked or lost: the rebuild of its group when
// it ends one with lost chunks, then the next chunk or the whole-file
// check.
void CJoiner::GoOn()
{
    m_step = m_remaining == 0 ? kStepCheckWholeFile : kStepOpenChunk;
    if (m_rebuild.Passed(m_chunkIndex, TotalSize() - m_remaining, m_writtenCrc, m_remaining == 0)) {
        m_display.SetStatus(m_rebuild.GetFirstLostName(), m_rebuild.GetFirstLost());
        m_step = kStepRebuildGroup;
    }
}

// A later chunk is lost (missing, or failing a check): when its group's
// recovery files make up for it, its place in the output is skipped, to be
// rebuilt with its group, and the join goes on at the next chunk, named by
// the splitter's rule. Chunk 0 is left to TryRepair.
bool CJoiner::SkipLostChunk(bool missing)
{
    if (m_chunkIndex == 0)
        return TryRepair();
    uint64_t end = 0;
    if (!m_rebuild.Lose(m_display, *m_set, m_chunkIndex, missing, m_chunkName, m_nextName, end))
        return false;
    delete m_chunk;
    m_chunk = nullptr;
    // What a damaged chunk left in its place is rebuilt over.
    CStreamFile& output = m_output->Stream();
    output.FlushOrRaise();
    PlatformSeek(output.GetFile(), static_cast<int64_t>(end), SEEK_SET);
    m_remaining = TotalSize() - end;
    GoOn();
    m_movedOn = true;
    return true;
}

// Repeated: a stripe of the lost chunks of the group that just ended.
bool CJoiner::RebuildGroup()
{
    CStreamFile& output = m_output->Stream();
    output.FlushOrRaise();
    switch (m_rebuild.Rebuild(*m_set, output.GetFile(), m_writtenCrc)) {
    case CJoinRepair::kRebuilding: return true;
    case CJoinRepair::kFailed:
        Error(kNotComplete);
        return false;
    case CJoinRepair::kRebuilt: break;
    }
    m_step = m_remaining == 0 ? kStepCheckWholeFile : kStepOpenChunk;
    return true;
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
    // Through the output's own file, after which it must be placed again
    // before it is written: the read ends where the output goes on.
    FILE* file = output.GetFile();
    if (!UpdateCrcAt(file, from, count, m_chunkCrc) || PlatformSeek(file, static_cast<int64_t>(from + count), SEEK_SET) != 0)
        DRAVIK_THROW(CStreamException, ReadErrorText(file, errno));
}

// After a chunk's last byte: its sequence number, and the checksum of its
// data as read back from the output against its header's. The whole file's
// checksum goes on from the chunk's.
bool CJoiner::VerifyChunk()
{
    m_output->Stream().FlushOrRaise();
    if (m_chunkIndex == m_header.index && m_chunkRead == m_header.length && m_chunkCrc == m_header.crc) {
        m_writtenCrc = CombineCrc32(m_writtenCrc, m_chunkCrc, m_header.length);
        return true;
    }
    if (SkipLostChunk(false))
        return false; // the join goes on past it
    if (m_chunkIndex != m_header.index) {
        ErrorNumber(kBadSequence, m_chunkIndex);
        return false;
    }
    // A chunk file that ends before its declared length fails here; its
    // name tells the user which file to fetch again.
    ErrorNumber(kBadChunkCrc, m_chunkIndex);
    if (m_chunkRead < m_header.length) {
        char buffer[kTextSize];
        PlatformFormat(buffer, sizeof buffer, kCutShort, m_chunkName.Get(), m_chunkRead, m_header.length);
        m_display.ShowError(buffer);
    }
    return false;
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
    m_chunk = m_set->OpenChunk(m_nextName, reason);
    if (!m_chunk) {
        if (SkipLostChunk(true))
            return false; // the join goes on past it
        Error(kErrorReading, path);
        Error(kMissingChunks);
        return false;
    }
    if (!m_output->IsChunk(path) && ReadStart(path)) {
        m_copyFrom = 0;
        m_copyTo = Smaller(m_header.length, m_stepBytes);
        m_chunkCrc = 0;
        m_chunkRead = 0;
        m_step = kStepCopyChunkFile;
        return true;
    }
    delete m_chunk;
    m_chunk = nullptr;
    return false;
}

// The next chunk's name and this chunk's header, at the start of the file.
bool CJoiner::ReadStart(const char* path)
{
    const ChunkStart start = ReadChunkStart(*m_chunk, m_nextName, m_header);
    if (start == kChunkStartRead && m_header.index == m_chunkIndex && m_header.length <= m_remaining)
        return true;
    if (SkipLostChunk(false))
        return false; // the join goes on past it
    if (start == kBadNextName) {
        Error(kBadName);
    } else if (start != kChunkStartRead) {
        Error(kErrorReading, path);
    } else if (m_header.index != m_chunkIndex) {
        ErrorNumber(kBadSequence, m_chunkIndex);
        Error(kMissingChunks);
        return false;
    }
    Error(kBadChunk);
    return false;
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

// Chunk 0 fails (the Linux joiner; the stub runs from its own chunk 0 and
// leaves it to dravikx --repair): when the recovery files make up for it,
// it is rebuilt beside the chunks and the join starts again from it; the
// later chunks lost are rebuilt as the join goes. Tried once. False when
// there is nothing to repair with, or (its reason shown) the recovery files
// fall short.
bool CJoiner::TryRepair()
{
    if constexpr (!kRebuildsFirstChunk) {
        return false;
    } else {
        if (m_repairTried)
            return false;
        m_repairTried = true;
        // The recovery files are named after chunk 1 (its path without
        // ".000"); without a payload, or where none bears the name chunk 0
        // stores for chunk 1 (a flipped bit there), after the file the
        // joiner was given.
        CStr base;
        bool scanned = false;
        if (m_step != kStepOpenPayload) {
            const CStr next = m_set->GetPath(m_set->GetNextName());
            if (next.Length() > 4)
                std::memcpy(base.PrepareBuffer(next.Length() - 4), next.Get(), next.Length() - 4);
            m_repair = new CSetRepair(base);
            scanned = m_repair->Scan();
            if (!scanned && m_repair->GetFilesPerGroup() == 0) {
                delete m_repair;
                m_repair = nullptr;
            }
        }
        if (!m_repair) {
            base = GetSetBase(m_set->GetFirstChunk());
            if (base.IsEmpty())
                return false;
            m_repair = new CSetRepair(base);
            scanned = m_repair->Scan();
        }
        if (!scanned || m_repair->GetState(0) == CSetRepair::kSound)
            return false;
        if (!m_repair->IsRepairable()) {
            char text[kTextSize];
            DescribeLoss(*m_repair, text, sizeof text);
            m_display.ShowError(text);
            return false;
        }
        m_display.SetStatus(m_repair->GetChunkFileName(0), 0);
        // As "<base>.exe.rebuilt" beside the chunks, where the join starts
        // again from it; deleted when the run ends.
        if (!m_repair->Rebuild(true, ".rebuilt", true)) {
            m_display.ShowError(m_repair->GetError());
            return false;
        }
        RestartJoin();
        m_movedOn = true;
        return true;
    }
}

// Back to the first step, from the rebuilt chunk 0; what was written so far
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
    if constexpr (kRebuildsFirstChunk) {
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
    CStr text(buffer);
    if constexpr (kRebuildsFirstChunk) {
        if (m_repair && m_repair->IsRebuilt(0))
            CJoinRepair::AddReportLine(text, 0, m_repair->GetChunkFileName(0));
    }
    text += m_rebuild.GetReport();
    m_display.ShowInfo(text);
    m_step = kStepDone;
    return true;
}
