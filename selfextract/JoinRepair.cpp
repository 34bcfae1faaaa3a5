#include "JoinRepair.h"

#include "ChunkFormat.h"
#include "Crc32.h"
#include "Platform.h"

#include <cstring>

namespace {

const char kRebuiltChunk[] = "\nFile chunk #%u %s rebuilt from the recovery files.";
const char kTooManyLost[] = "Chunks missing: %u, damaged: %u; %u recovery files would be needed, %u present";

} // namespace

CJoinRepair::~CJoinRepair()
{
    CloseGroup();
}

void CJoinRepair::AddReportLine(CStr& report, unsigned index, const char* name)
{
    char line[kMaxName + 64];
    PlatformFormat(line, sizeof line, kRebuiltChunk, index + 1, name);
    report += line;
}

void CJoinRepair::Record(unsigned index, uint64_t start, unsigned crcBefore)
{
    Place(index) = {start, crcBefore, 0};
}

void CJoinRepair::Checked(unsigned index, unsigned crc)
{
    Place(index).crc = crc;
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
    m_recoveryCount = m_lostCount = m_missing = 0;
}

// The sound recovery files of chunk `index`'s group, each read whole for
// its checksum. Until one has told N, every count -r takes is tried: with N
// files a group, group g = index / (256 - N) has those numbered g * N + 1 to
// g * N + N.
void CJoinRepair::OpenGroup(unsigned index, unsigned fileCrc)
{
    CloseGroup();
    for (unsigned n = 1; n <= kMaxRecoveryFiles; ++n) {
        const unsigned group = index / GetGroupSize(n);
        for (unsigned j = 0; j < n && (m_count == 0 || n == m_count); ++j) {
            CRecoveryHeader header;
            unsigned length = 0;
            FILE* file = OpenRecoveryFile(GetRecoveryName(m_base, group * n + j + 1), header, length, false);
            if (!file)
                continue;
            if (header.count == n && header.index == j && header.group == group &&
                header.fileCrc == fileCrc && (m_count == 0 || length == m_chunkSize) &&
                (m_recoveryCount == 0 || header.chunks == m_groupChunks) &&
                IsRecoveryFileSound(file, header, length)) {
                m_count = n;
                m_chunkSize = length;
                m_baseLength = header.baseLength;
                m_groupChunks = header.chunks;
                m_recovery[j] = file;
                ++m_recoveryCount;
            } else {
                std::fclose(file);
            }
        }
    }
    if (m_count)
        m_group = index / GetGroupSize(m_count);
}

bool CJoinRepair::Lose(const CChunkSet& set, unsigned index, bool missing, const char* name,
                       const char* nextName, uint64_t& end, char* text, unsigned size)
{
    *text = '\0';
    // The recovery files are named after chunk 1: its path without ".000".
    if (m_base.IsEmpty()) {
        const CStr first = set.GetPath(set.GetNextName());
        std::memcpy(m_base.PrepareBuffer(first.Length() - 4), first.Get(), first.Length() - 4);
    }
    if (m_count == 0 || index / GetGroupSize(m_count) != m_group)
        OpenGroup(index, set.GetRecord().crc);
    // No recovery file, or one too small for a chunk of this name: the
    // join fails as without them.
    const unsigned overhead = GetChunkOverhead(static_cast<unsigned>(std::strlen(nextName)));
    if (m_count == 0 || m_chunkSize <= overhead)
        return false;
    m_missing += missing;
    if (++m_lostCount > m_recoveryCount) {
        PlatformFormat(text, size, kTooManyLost, m_missing, m_lostCount - m_missing, m_lostCount,
                       m_recoveryCount);
        return false;
    }
    m_lost[m_lostCount - 1] = static_cast<unsigned char>(index - FirstOfGroup());
    if (m_lostCount == 1)
        m_firstLostName = name;
    const uint64_t left = set.GetRecord().size - Place(index).start;
    end = Place(index).start + (left < m_chunkSize - overhead ? left : m_chunkSize - overhead);
    AddReportLine(m_report, index, name);
    return true;
}

bool CJoinRepair::EndsDamagedGroup(unsigned index, bool last) const
{
    return m_lostCount > 0 && (last || (index + 1) % GetGroupSize(m_count) == 0);
}

// Chunk 0's shard: its stub's length, the stub (what stands before the
// archive in the first chunk), its fields, then its data as the output
// holds it.
bool CJoinRepair::ReadFirstHead(const CChunkSet& set, CShardSource& source)
{
    CFileHandle file(set.GetFirstChunk(), "rb");
    CFirstShard first;
    first.stubLength = 0;
    if (file && PlatformSeek(file, 0, SEEK_END) == 0)
        first.stubLength = static_cast<unsigned>(PlatformTell(file) - const_cast<CChunkSet&>(set).GetArchive().GetTotalSize());
    // A stub is tens of kilobytes; a first chunk that says otherwise is
    // no set's.
    if (first.stubLength == 0 || first.stubLength > kMaxStubLength)
        return false;
    std::strcpy(first.name, set.GetFileName());
    first.record = set.GetRecord();
    first.dataLength = Length(0);
    m_firstHead = new unsigned char[4 + first.stubLength + kMaxFirstShardMiddle];
    PutU32(m_firstHead, first.stubLength);
    if (PlatformSeek(file, 0, SEEK_SET) != 0 || std::fread(m_firstHead + 4, 1, first.stubLength, file) != first.stubLength)
        return false;
    source.head = m_firstHead;
    source.headLength = 4 + first.stubLength + first.EncodeMiddle(m_firstHead + 4 + first.stubLength);
    return true;
}

// The group's shards: its sound chunks as the output holds them (chunk 0
// as its first shard), then its sound recovery files.
bool CJoinRepair::StartRebuild(const CChunkSet& set, FILE* output, unsigned last)
{
    const unsigned first = FirstOfGroup(), k = last + 1 - first;
    // The recovery files were made for as many chunks as the join found.
    if (k != m_groupChunks)
        return false;
    unsigned char lost[kMaxCodeWord] = {};
    for (unsigned x = 0; x < m_lostCount; ++x)
        lost[m_lost[x]] = 1;
    for (unsigned r = 0; r < m_count; ++r)
        lost[k + r] = !m_recovery[r];
    m_decoder = new CGroupDecoder;
    if (!m_decoder->Start(k, m_count, lost))
        return false;
    for (unsigned s = 0; s < k + m_count; ++s) {
        m_decoder->sources[s] = s < k ? CShardSource{nullptr, 0, output, Place(first + s).start, Length(first + s)}
                                      : CShardSource{nullptr, 0, m_recovery[s - k], kRecoveryFixedSize + m_baseLength,
                                                     GetShardLength(m_chunkSize, m_baseLength)};
        if (s < k && lost[s] && Length(first + s) > m_to)
            m_to = Length(first + s);
    }
    m_at = 0;
    return first > 0 || ReadFirstHead(set, m_decoder->sources[0]);
}

// The lost chunks' bytes go to their places in the output; then each is read
// back for its checksum, and the whole file's goes on over the group from
// where it stood at the group's first chunk.
bool CJoinRepair::FinishRebuild(FILE* output, unsigned last)
{
    const unsigned first = FirstOfGroup();
    for (unsigned x = 0; x < m_lostCount; ++x) {
        const unsigned index = first + m_lost[x];
        unsigned crc = 0;
        if (!UpdateCrcAt(output, Place(index).start, Length(index), crc))
            return false;
        Place(index).crc = crc;
    }
    unsigned crc = Place(first).crcBefore;
    for (unsigned i = first; i <= last; ++i)
        crc = CombineCrc32(crc, Place(i).crc, Length(i));
    Place(last + 1).crcBefore = m_crcAfterGroup = crc;
    return true;
}

CJoinRepair::Progress CJoinRepair::Rebuild(const CChunkSet& set, FILE* output, unsigned last)
{
    if (!m_decoder) {
        m_to = 0;
        if (!StartRebuild(set, output, last))
            return kFailed;
    }
    if (m_at < m_to) {
        const unsigned length = m_to - m_at < kRecoveryStripe ? m_to - m_at : kRecoveryStripe;
        m_decoder->Decode(m_at, length);
        for (unsigned x = 0; x < m_decoder->GetLostCount(); ++x) {
            const unsigned index = FirstOfGroup() + m_decoder->GetLost(x);
            const unsigned count = m_at >= Length(index) ? 0 : Length(index) - m_at < length ? Length(index) - m_at : length;
            if (count > 0 && (PlatformSeek(output, static_cast<int64_t>(Place(index).start + m_at), SEEK_SET) != 0 ||
                              std::fwrite(m_decoder->Out(x), 1, count, output) != count))
                return kFailed;
        }
        m_at += length;
        return kRebuilding;
    }
    const bool done = std::fflush(output) == 0 && FinishRebuild(output, last);
    CloseGroup();
    return done ? kRebuilt : kFailed;
}
