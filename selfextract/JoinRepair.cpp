#include "JoinRepair.h"

#include "ChunkFormat.h"
#include "Crc32.h"
#include "Platform.h"

#include <cstring>

namespace {

const char kRebuiltChunk[] = "\nFile chunk #%u %s rebuilt from the recovery files.";
const char kTooManyLost[] = "Chunks missing: %u, damaged: %u; %u recovery files would be needed, %u present";

} // namespace

void CJoinRepair::AddReportLine(CStr& report, unsigned index, const char* name)
{
    char line[kMaxName + 64];
    PlatformFormat(line, sizeof line, kRebuiltChunk, index + 1, name);
    report += line;
}

bool CJoinRepair::Passed(unsigned index, uint64_t next, unsigned crcAfter, bool last)
{
    Place(index + 1) = {next, crcAfter};
    m_last = index;
    return m_lostCount > 0 && (last || index + 1 - m_first == GetGroupSize(m_count));
}

void CJoinRepair::CloseGroup()
{
    for (FILE*& file : m_recovery) {
        if (file)
            std::fclose(file);
        file = nullptr;
    }
    delete m_decoder;
    m_decoder = nullptr;
    delete[] m_firstHead;
    m_firstHead = nullptr;
    std::memset(m_lost, 0, sizeof m_lost);
    m_recoveryCount = m_lostCount = m_missing = 0;
}

// The sound recovery files of chunk `index`'s group, each read whole for
// its checksum. Until one has told N, every count -r takes is tried: with N
// files a group, group g = index / (256 - N) has those numbered g * N + 1 to
// g * N + N. They are named after chunk 1: its path without ".000".
void CJoinRepair::OpenGroup(const CChunkSet& set, unsigned index)
{
    CloseGroup();
    if (m_base.IsEmpty()) {
        const CStr first = set.GetPath(set.GetNextName());
        std::memcpy(m_base.PrepareBuffer(first.Length() - 4), first.Get(), first.Length() - 4);
    }
    for (unsigned n = 1; n <= kMaxRecoveryFiles; ++n) {
        const unsigned group = index / GetGroupSize(n);
        for (unsigned j = 0; j < n && (m_count == 0 || n == m_count); ++j) {
            CRecoveryHeader header;
            unsigned length = 0;
            FILE* file = OpenRecoveryFile(GetRecoveryName(m_base, group * n + j + 1), header, length, false);
            // Recovery files of another split of the same file (another
            // chunk size) rebuild nothing sound: the whole file's checksum
            // tells.
            if (file && header.count == n && header.index == j && header.group == group &&
                header.fileCrc == set.GetRecord().crc && IsRecoveryFileSound(file, header, length)) {
                m_count = n;
                m_chunkSize = length;
                m_baseLength = header.baseLength;
                m_groupChunks = header.chunks;
                m_first = group * GetGroupSize(n);
                m_recovery[j] = file;
                ++m_recoveryCount;
            } else if (file) {
                std::fclose(file);
            }
        }
    }
}

bool CJoinRepair::Lose(const CChunkSet& set, unsigned index, bool missing, const char* name,
                       const char* nextName, uint64_t& end, char* text, unsigned size)
{
    if (m_count == 0 || index - m_first >= GetGroupSize(m_count))
        OpenGroup(set, index);
    *text = '\0';
    // No recovery file, or one too small for a chunk of this name: the
    // join fails as without them.
    const unsigned room = m_chunkSize - GetChunkOverhead(static_cast<unsigned>(std::strlen(nextName)));
    if (m_count == 0 || room >= m_chunkSize)
        return false;
    m_missing += missing;
    if (++m_lostCount > m_recoveryCount) {
        PlatformFormat(text, size, kTooManyLost, m_missing, m_lostCount - m_missing, m_lostCount,
                       m_recoveryCount);
        return false;
    }
    m_lost[index - m_first] = 1;
    const uint64_t left = set.GetRecord().size - Place(index).start;
    end = Place(index).start + (left < room ? left : room);
    AddReportLine(m_report, index, name);
    return true;
}

// The group's shards: its sound chunks as the output holds them, chunk 0 as
// its first shard (its stub's length, the stub, which stands before the
// archive in the first chunk, its fields, then its data), then its sound
// recovery files.
bool CJoinRepair::StartRebuild(const CChunkSet& set, FILE* output)
{
    // The recovery files were made for as many chunks as the join found.
    const unsigned k = m_last + 1 - m_first;
    if (k != m_groupChunks)
        return false;
    m_decoder = new CGroupDecoder;
    for (unsigned s = 0; s < k + m_count; ++s) {
        CShardSource& source = m_decoder->sources[s];
        source = {nullptr, 0, output, Place(m_first + s).start,
                  static_cast<unsigned>(Place(m_first + s + 1).start - Place(m_first + s).start)};
        if (s >= k) {
            m_lost[s] = !m_recovery[s - k];
            source = {nullptr, 0, m_recovery[s - k], kRecoveryFixedSize + m_baseLength,
                      GetShardLength(m_chunkSize, m_baseLength)};
        } else if (m_lost[s] && source.length > m_to) {
            m_to = source.length;
        }
    }
    if (!m_decoder->Start(k, m_count, m_lost))
        return false;
    if (m_first > 0)
        return true;
    CAppendedArchive& archive = const_cast<CChunkSet&>(set).GetArchive();
    CStreamFile* data = archive.GetEntryFile(kEntryData);
    FILE* file = data ? data->GetFile() : nullptr;
    CFirstShard first;
    first.stubLength = 0;
    if (file && PlatformSeek(file, 0, SEEK_END) == 0)
        first.stubLength = static_cast<unsigned>(PlatformTell(file) - archive.GetTotalSize());
    // A stub is tens of kilobytes; a first chunk that says otherwise holds
    // no set of ours.
    if (first.stubLength - 1 >= kMaxStubLength)
        return false;
    std::strcpy(first.name, set.GetFileName());
    first.record = set.GetRecord();
    first.dataLength = m_decoder->sources[0].length;
    m_firstHead = new unsigned char[4 + first.stubLength + kMaxFirstShardMiddle];
    PutU32(m_firstHead, first.stubLength);
    m_decoder->sources[0].head = m_firstHead;
    m_decoder->sources[0].headLength = 4 + first.stubLength + first.EncodeMiddle(m_firstHead + 4 + first.stubLength);
    return PlatformSeek(file, 0, SEEK_SET) == 0 &&
           std::fread(m_firstHead + 4, 1, first.stubLength, file) == first.stubLength;
}

CJoinRepair::Progress CJoinRepair::Rebuild(const CChunkSet& set, FILE* output, unsigned& crc)
{
    if (!m_decoder && !StartRebuild(set, output))
        return kFailed;
    if (m_at < m_to) {
        const unsigned length = m_to - m_at < kRecoveryStripe ? m_to - m_at : kRecoveryStripe;
        m_decoder->Decode(m_at, length);
        for (unsigned x = 0; x < m_decoder->GetLostCount(); ++x) {
            const CShardSource& place = m_decoder->sources[m_decoder->GetLost(x)];
            const unsigned count = m_at >= place.length ? 0 : place.length - m_at < length ? place.length - m_at : length;
            if (count > 0 && (PlatformSeek(output, static_cast<int64_t>(place.offset + m_at), SEEK_SET) != 0 ||
                              std::fwrite(m_decoder->Out(x), 1, count, output) != count))
                return kFailed;
        }
        m_at += length;
        return kRebuilding;
    }
    // The group read back: the whole file's checksum goes on over it from
    // where it stood at the group's first chunk.
    const uint64_t length = Place(m_last + 1).start - Place(m_first).start;
    crc = 0;
    const bool done = std::fflush(output) == 0 && UpdateCrcAt(output, Place(m_first).start, length, crc);
    crc = CombineCrc32(Place(m_first).crcBefore, crc, length);
    Place(m_last + 1).crcBefore = crc;
    m_at = m_to = 0;
    CloseGroup();
    return done ? kRebuilt : kFailed;
}
