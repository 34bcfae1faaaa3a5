#include "JoinRepair.h"

#include "ChunkFormat.h"
#include "Crc32.h"
#include "Platform.h"

#include <cstring>

namespace {

const char kRebuiltChunk[] = "\nFile chunk #%u %s rebuilt from the recovery files.";
// A step reads back this much of a rebuilt group: the stub's dialog stays
// live through groups of gigabytes.
constexpr unsigned kReadBackPiece = 1u << 20;

const char kTooManyLost[] = "Chunks missing: %u, damaged: %u; %u recovery files would be needed, %u present";

} // namespace

void CJoinRepair::AddReportLine(CStr& report, unsigned index, const char* name)
{
    char line[kMaxName + 64];
    PlatformFormat(line, sizeof line, kRebuiltChunk, index + 1, name);
    report += line;
}

void CJoinRepair::CloseGroup()
{
    for (CStreamFile*& file : m_recovery) {
        delete file;
        file = nullptr;
    }
    std::memset(m_lost, 0, sizeof m_lost);
    m_recoveryCount = m_lostCount = m_missing = 0;
}

// The sound recovery files of chunk `index`'s group, each read whole for
// its checksum. Until one has told N, every count -r takes is tried: with N
// files a group, group g = index / (256 - N) has those numbered g * N + 1 to
// g * N + N. They are named after the chunks: the first `baseLength`
// characters of `name`, chunk 1's name. A file is taken when its header
// reads as the splitter writes it for this set and place: the same base
// name, N, number and group, and the whole file's checksum, which tells
// recovery files of another split of the same file (another chunk size)
// from this one's.
void CJoinRepair::OpenGroup(const CChunkSet& set, unsigned index, const char* name, unsigned baseLength)
{
    CloseGroup();
    CRecoveryHeader want = {};
    want.fileCrc = set.GetRecord().crc;
    want.baseLength = baseLength;
    const unsigned size = want.GetSize();
    for (unsigned n = 1; n <= kMaxRecoveryFiles; ++n) {
        want.count = n;
        want.group = index / GetGroupSize(n);
        for (unsigned j = 0; j < n && (m_count == 0 || n == m_count); ++j) {
            want.index = j;
            CStr reason;
            CStreamFile* file = set.OpenChunk(GetRecoveryName(name, baseLength, want.group * n + j + 1), reason);
            unsigned char bytes[kMaxRecoveryHeader];
            if (file && file->GetLength() > size && std::fread(bytes, 1, size, file->GetFile()) == size &&
                want.Matches(bytes, name) && IsRecoveryFileSound(file->GetFile(), want, file->GetLength())) {
                m_count = n;
                m_chunkSize = file->GetLength();
                m_groupChunks = want.chunks;
                m_first = want.group * GetGroupSize(n);
                m_recovery[j] = file;
                ++m_recoveryCount;
                continue;
            }
            delete file;
        }
    }
}

bool CJoinRepair::Lose(IJoinerDisplay& display, const CChunkSet& set, unsigned index, bool missing,
                       const char* name, char* nextName, uint64_t& end)
{
    // The set's base name: chunk 1's, as the first chunk stores it; where no
    // recovery file bears it (a bit flipped in that name, say), the first
    // chunk's own. The recovery files are named after it, and so is a chunk
    // after a lost one: a later chunk may store a next name that names no
    // chunk of the set.
    for (const char* base : {set.GetNextName(), set.GetFirstChunkName()}) {
        const char* dot = std::strrchr(base, '.');
        if (m_count == 0 && dot) {
            m_baseLength = static_cast<unsigned>(dot - base);
            std::memcpy(m_base, base, m_baseLength);
            OpenGroup(set, index, m_base, m_baseLength);
        }
    }
    if (index - m_first >= GetGroupSize(m_count))
        OpenGroup(set, index, m_base, m_baseLength);
    // Chunk i is named with i - 1 in hexadecimal, so the next one with i.
    PlatformFormat(nextName, kMaxName, "%.*s.%03X", static_cast<int>(m_baseLength), m_base, index);
    // No recovery file, or one too small for a chunk of this name: the
    // join fails as without them.
    const unsigned room = m_chunkSize - GetChunkOverhead(static_cast<unsigned>(std::strlen(nextName)));
    if (m_count == 0 || room >= m_chunkSize)
        return false;
    m_missing += missing;
    if (++m_lostCount > m_recoveryCount) {
        char text[128];
        PlatformFormat(text, sizeof text, kTooManyLost, m_missing, m_lostCount - m_missing, m_lostCount,
                       m_recoveryCount);
        display.ShowError(text);
        return false;
    }
    m_lost[index - m_first] = 1;
    if (m_lostCount == 1) {
        m_firstLost = index;
        std::strcpy(m_firstLostName, name);
    }
    const uint64_t left = set.GetRecord().size - Place(index).start;
    end = Place(index).start + (left < room ? left : room);
    AddReportLine(m_report, index, name);
    return true;
}

// The group's shards: its sound chunks as the output holds them (chunk 0 as
// the first chunk holds its first shard), then its sound recovery files.
bool CJoinRepair::StartRebuild(CChunkSet& set, FILE* output)
{
    // The recovery files were made for as many chunks as the join found.
    const unsigned k = m_last + 1 - m_first;
    if (k != m_groupChunks)
        return false;
    for (unsigned s = 0; s < k + m_count; ++s) {
        CShardSource& source = m_decoder.sources[s];
        source.count = 1;
        if (s < k) {
            const unsigned length = static_cast<unsigned>(Place(m_first + s + 1).start - Place(m_first + s).start);
            source.file = output;
            source.ranges[0] = {Place(m_first + s).start, length};
            if (m_lost[s] && length > m_to)
                m_to = length;
        } else {
            m_lost[s] = !m_recovery[s - k];
            source.file = m_recovery[s - k] ? m_recovery[s - k]->GetFile() : nullptr;
            source.ranges[0] = {kRecoveryFixedSize + m_baseLength, GetShardLength(m_chunkSize, m_baseLength)};
        }
    }
    return m_decoder.Start(k, m_count, m_lost) &&
           (m_first > 0 || GetFirstShard(set, m_decoder.sources[0]));
}

CJoinRepair::Progress CJoinRepair::Rebuild(CChunkSet& set, FILE* output, unsigned& crc)
{
    // Started once a group's rebuild has bytes to make.
    if (m_to == 0 && !StartRebuild(set, output))
        return kFailed;
    if (m_at < m_to) {
        const unsigned length = m_to - m_at < kRecoveryStripe ? m_to - m_at : kRecoveryStripe;
        if (!m_decoder.Decode(m_at, length))
            return kFailed;
        m_at += length;
        return kRebuilding;
    }
    // The group read back, a piece a step: the whole file's checksum goes
    // on over it from where it stood at the group's first chunk, whose place
    // moves on with the piece.
    CPlace& from = Place(m_first);
    const uint64_t end = Place(m_last + 1).start;
    const uint64_t piece = end - from.start < kReadBackPiece ? end - from.start : kReadBackPiece;
    if (!UpdateCrcAt(output, from.start, piece, from.crcBefore))
        return kFailed;
    from.start += piece;
    if (from.start < end)
        return kRebuilding;
    crc = Place(m_last + 1).crcBefore = from.crcBefore;
    // Then the output stands where the join goes on.
    const bool done = PlatformSeek(output, static_cast<int64_t>(end), SEEK_SET) == 0;
    m_at = m_to = 0;
    CloseGroup();
    return done ? kRebuilt : kFailed;
}
