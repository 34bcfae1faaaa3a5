#include "RecoveryEncoder.h"

#include "Crc32.h"
#include "Platform.h"
#include "RecoveryWriter.h"
#include "ReedSolomon.h"
#include "StreamFile.h"

#include <cstdio>
#include <cstring>

namespace {

const char kWriteError[] = "Error writing a recovery file";
const char kReadBackError[] = "Could not read a chunk back for its recovery files";

// Writes `length` bytes, or raises the write error.
void WriteAll(FILE* file, const void* bytes, size_t length)
{
    if (std::fwrite(bytes, 1, length, file) != length)
        DRAVIK_THROW(CStreamException, kWriteError);
}

} // namespace

bool CRecoveryEncoder::Fits(unsigned chunkSize, unsigned count, uint64_t bound)
{
    return 2ull * count * chunkSize <= bound;
}

CRecoveryEncoder::CRecoveryEncoder(CSplitter& splitter, unsigned count, ISplitterListener& listener)
    : m_splitter(splitter), m_listener(listener), m_count(count), m_groupSize(GetGroupSize(count)),
      m_shardLength(0), m_started(false), m_sized(false), m_chunkCount(0), m_headLength(0),
      m_currentGroup(0), m_fileCount(0), m_finished(false)
{
}

CRecoveryEncoder::~CRecoveryEncoder()
{
    if (m_finished)
        return;
    for (const CWrittenGroup& written : m_written)
        for (unsigned r = 0; r < written.created; ++r)
            std::remove(GetRecoveryName(m_folderAndBase, written.group * m_count + r + 1));
}

void CRecoveryEncoder::OnSplitStart(bool sized, unsigned chunkCount)
{
    // The split has named its chunks and chosen its record's form: the
    // head's length is known, its bytes at the end.
    const CSetDescription set = m_splitter.Describe();
    m_started = true;
    m_folderAndBase = set.folderAndBase;
    m_base = GetFileName(m_folderAndBase);
    m_shardLength = GetShardLength(set.chunkSize, m_base.Length());
    m_sized = sized;
    m_chunkCount = chunkCount;
    m_headLength = static_cast<unsigned>(GetFirstShardHead(m_splitter, set).size());
    if (!sized || chunkCount > 0)
        m_firstShards.assign(static_cast<size_t>(m_count) * m_shardLength, 0);
}

// The chunks of `group`: as a whole group while the input's end is unknown.
unsigned CRecoveryEncoder::GetChunksOf(unsigned group) const
{
    if (!m_sized)
        return m_groupSize;
    const unsigned left = m_chunkCount - group * m_groupSize;
    return left < m_groupSize ? left : m_groupSize;
}

// The N shards of `group`, zeros when it is a new one.
unsigned char* CRecoveryEncoder::GetShards(unsigned group)
{
    if (group == 0)
        return m_firstShards.data();
    if (m_currentShards.empty() || group != m_currentGroup) {
        m_currentShards.assign(static_cast<size_t>(m_count) * m_shardLength, 0);
        m_currentGroup = group;
    }
    return m_currentShards.data();
}

// Adds `length` bytes of chunk `index`'s shard, from its byte `at` on, to
// its group's recovery shards, for a group of `k` chunks.
void CRecoveryEncoder::Add(unsigned index, unsigned k, unsigned at, const unsigned char* data,
                           unsigned length)
{
    if (at > m_shardLength || length > m_shardLength - at)
        DRAVIK_THROW(CStreamException, "A chunk holds more than its shard");
    unsigned char* shards = GetShards(index / m_groupSize);
    unsigned char factors[kMaxRecoveryFiles];
    unsigned char* targets[kMaxRecoveryFiles];
    for (unsigned r = 0; r < m_count; ++r) {
        factors[r] = CauchyCoefficient(k, r, index % m_groupSize);
        targets[r] = shards + static_cast<size_t>(r) * m_shardLength + at;
    }
    MulAddRows(factors, m_count, data, targets, length);
}

void CRecoveryEncoder::OnChunkData(unsigned index, unsigned at, const void* data, unsigned length)
{
    Add(index, GetChunksOf(index / m_groupSize), (index == 0 ? m_headLength : 0) + at,
        static_cast<const unsigned char*>(data), length);
}

void CRecoveryEncoder::OnChunkWritten(unsigned index, unsigned dataOffset, unsigned length,
                                      unsigned crc)
{
    if (!m_sized)
        m_places.push_back({index, dataOffset, length, crc});
    const unsigned group = index / m_groupSize;
    const unsigned k = GetChunksOf(group);
    if (index % m_groupSize + 1 < k)
        return;
    // The group is complete; group 0 waits for its head.
    m_places.clear();
    if (group > 0)
        WriteShards(group, k);
}

// Adds a chunk's data, read back from its file, for a group of `k` chunks.
void CRecoveryEncoder::AddFromFile(const CChunkPlace& place, unsigned k)
{
    CFileHandle file(m_splitter.GetChunkPath(place.index), "rb");
    if (!file || PlatformSeek(file, place.dataOffset, SEEK_SET) != 0)
        DRAVIK_THROW(CStreamException, kReadBackError);
    std::vector<unsigned char> block(kRecoveryStripe);
    const unsigned head = place.index == 0 ? m_headLength : 0;
    unsigned crc = 0;
    for (unsigned at = 0; at < place.length;) {
        const unsigned step =
            place.length - at < kRecoveryStripe ? place.length - at : kRecoveryStripe;
        if (std::fread(block.data(), 1, step, file) != step)
            DRAVIK_THROW(CStreamException, kReadBackError);
        crc = UpdateCrc32(block.data(), step, crc);
        Add(place.index, k, head + at, block.data(), step);
        at += step;
    }
    // The chunk must still be the one written.
    if (crc != place.crc)
        DRAVIK_THROW(CStreamException, kReadBackError);
}

// The first shard's head, now that the record is known.
void CRecoveryEncoder::AddFirstHead(unsigned k)
{
    const std::vector<unsigned char> head = GetFirstShardHead(m_splitter, m_splitter.Describe());
    Add(0, k, 0, head.data(), static_cast<unsigned>(head.size()));
}

// Writes the shards of `group`, `k` chunks, to its N files, each behind
// room for its header.
void CRecoveryEncoder::WriteShards(unsigned group, unsigned k)
{
    const unsigned char* shards = GetShards(group);
    m_written.push_back({group, k, 0, {}});
    CWrittenGroup& written = m_written.back();
    const unsigned char room[kMaxRecoveryHeader] = {};
    for (unsigned r = 0; r < m_count; ++r) {
        const CStr path = GetRecoveryName(m_folderAndBase, group * m_count + r + 1);
        if (FileExists(path) && !m_listener.OnFileExists(path))
            DRAVIK_THROW(CSplitterException, CSplitterException::errAborted);
        CFileHandle file(path, "wb");
        if (!file)
            DRAVIK_THROW(CStreamException, "Could not create a recovery file");
        written.created = r + 1;
        const unsigned char* shard = shards + static_cast<size_t>(r) * m_shardLength;
        WriteAll(file, room, kRecoveryFixedSize + m_base.Length());
        WriteAll(file, shard, m_shardLength);
        written.shardCrcs[r] = UpdateCrc32(shard, m_shardLength, 0);
        if (file.Close() != 0)
            DRAVIK_THROW(CStreamException, kWriteError);
    }
}

// Every header, now that the whole file's checksum is known; a header's
// checksum runs on over its shard.
void CRecoveryEncoder::WriteHeaders()
{
    CRecoveryHeader header = {};
    header.count = m_count;
    header.fileCrc = m_splitter.Describe().record.crc;
    header.baseLength = m_base.Length();
    std::memcpy(header.base, m_base.Get(), header.baseLength);
    unsigned char bytes[kMaxRecoveryHeader];
    for (const CWrittenGroup& written : m_written) {
        header.chunks = written.chunks;
        header.group = written.group;
        for (unsigned r = 0; r < m_count; ++r) {
            header.index = r;
            header.selfCrc = 0;
            header.Encode(bytes);
            const unsigned own = UpdateCrc32(bytes, header.GetSize() - 4, 0);
            header.selfCrc = CombineCrc32(own, written.shardCrcs[r], m_shardLength);
            header.Encode(bytes);
            const CStr path = GetRecoveryName(m_folderAndBase, written.group * m_count + r + 1);
            CFileHandle file(path, "r+b");
            if (!file)
                DRAVIK_THROW(CStreamException, kWriteError);
            WriteAll(file, bytes, header.GetSize());
            if (file.Close() != 0)
                DRAVIK_THROW(CStreamException, kWriteError);
            ++m_fileCount;
        }
    }
}

bool CRecoveryEncoder::Finish()
{
    if (!m_started)
        return false;
    // An empty file split from its name has no chunk, and no group.
    if (m_splitter.GetChunkCount() > 0)
        WriteFiles(m_splitter.GetChunkCount());
    m_finished = true;
    return true;
}

void CRecoveryEncoder::WriteFiles(unsigned count)
{
    const unsigned last = (count - 1) / m_groupSize;
    const unsigned lastChunks = count - last * m_groupSize;
    const unsigned firstChunks = last == 0 ? lastChunks : m_groupSize;
    if (!m_sized && lastChunks < m_groupSize) {
        // Summed as a whole group: again, with its own k.
        unsigned char* shards = GetShards(last);
        std::memset(shards, 0, static_cast<size_t>(m_count) * m_shardLength);
        for (const CChunkPlace& place : m_places)
            AddFromFile(place, lastChunks);
    }
    AddFirstHead(firstChunks);
    WriteShards(0, firstChunks);
    // A later group was written as its last chunk was, unless only the
    // input's end told that it was complete.
    if (!m_sized && last > 0 && lastChunks < m_groupSize)
        WriteShards(last, lastChunks);
    WriteHeaders();
}
