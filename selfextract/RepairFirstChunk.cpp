// The repair's side of chunk 0 where it is read, not given by the joiner:
// its checks, and when it is lost or damaged, its group rebuilds
// the start of the first shard, which says what the set is, and chunk 0 is
// written again from the whole first shard. The Windows stub, which runs
// from its own chunk 0, never rebuilds it.
#include "Repair.h"

#include "AppendedArchive.h"
#include "ChunkSet.h"
#include "Crc32.h"
#include "Platform.h"
#include "StreamFile.h"

#include <cstring>

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

} // namespace

// Chunk 0 as the joiner reads it (ChunkSet), chunk 1's name as the rules
// give it, its header and the checksum of its data, the last entry.
bool CSetRepair::CheckFirstChunk()
{
    const CStr path = GetChunkPath(0);
    CChunkSet set(path);
    if (set.ReadPayload())
        return false;
    CAppendedArchive& archive = set.GetArchive();
    const CChunkHeader& header = set.GetFirstHeader();
    // Sound as the joiner takes it: its data, the first bytes of its data
    // entry that its header counts.
    const unsigned dataLength = header.length;
    if (archive.GetEntryCount() < kChunkEntryCount || header.index != 0 ||
        dataLength > archive.GetEntryLength(kEntryData) || dataLength > set.GetRecord().size)
        return false;
    CFileHandle file(path, "rb");
    const int64_t length = file ? FileLength(file) : -1;
    // Chunk 0's data where its archive has it, as the joiner reads it.
    const CStreamFile* data = archive.GetEntryFile(kEntryData);
    unsigned crc = 0;
    if (length < archive.GetTotalSize() || !data ||
        !CrcAt(file, static_cast<uint64_t>(data->GetStart()), dataLength, crc) || crc != header.crc)
        return false;
    SetFirstChunk(set.GetFileName(), set.GetRecord(), dataLength, crc,
                  static_cast<unsigned>(length - archive.GetTotalSize()));
    // Its record is the set's, as the joiner takes it; but a name for chunk
    // 1 other than the splitter's (no checksum covers it) makes it damaged:
    // --repair writes it again.
    return std::strcmp(set.GetNextName(), GetChunkFileName(1)) == 0;
}

CStr GetSetBase(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot || dot == path || IsSeparator(dot[-1]))
        return CStr();
    for (const char* p = dot; *p; ++p)
        if (IsSeparator(*p))
            return CStr();
    const char* ext = dot + 1;
    const size_t length = std::strlen(ext);
    bool known = EqualNoCase(ext, "exe");
    if (!known && length >= 3 && length <= 8) {
        known = true;
        for (const char* p = ext; *p; ++p)
            known = known && ((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'));
    }
    if (!known && length >= 3 && ext[0] == 'R') {
        known = true;
        for (const char* p = ext + 1; *p; ++p)
            known = known && *p >= '0' && *p <= '9';
    }
    if (!known)
        return CStr();
    CStr base;
    char* bytes = base.PrepareBuffer(static_cast<unsigned>(dot - path));
    std::memcpy(bytes, path, static_cast<size_t>(dot - path));
    return base;
}

bool CSetRepair::ScanWithoutFirstChunk()
{
    // Too many lost in chunk 0's group: what is known of it is told.
    if (m_firstGroupChunks > 0 && GetGroupLostBeforeLayout() > GetGroupRecovery(0))
        return true;
    if (m_firstGroupChunks > 0 && RecoverFirstShardHead()) {
        m_layout = {m_first.record.size, m_chunkSize, m_first.dataLength, m_base.Length()};
        if (CheckAllChunks())
            return true;
    }
    // No sound recovery file of chunk 0's group, or a chunk beside them of
    // another split, so that what they rebuild of chunk 0 is no first chunk.
    Fail("The first chunk is lost, and the recovery files and the chunks beside them do not rebuild it.");
    return false;
}

// Chunk 0 lost: the chunks of its group as far as they tell without the
// set's layout (their own headers); the lost ones of the group.
unsigned CSetRepair::GetGroupLostBeforeLayout()
{
    const unsigned k = m_firstGroupChunks;
    ResetChunks(k);
    m_chunkTable[0].state = PlatformIsRegularFile(GetChunkPath(0)) ? kDamaged : kMissing;
    for (unsigned i = 1; i < k; ++i)
        m_chunkTable[i].state = CheckLaterChunk(i, 0, m_chunkTable[i].length, false);
    return GetGroupLost(0);
}

// Chunk 0 lost: its group rebuilds the start of the first shard, which
// says what the set is.
bool CSetRepair::RecoverFirstShardHead()
{
    struct CHead {
        unsigned char bytes[kMaxFirstShardMiddle];
        uint64_t from;
        unsigned length;
    } head = {{}, 0, 4};
    auto sink = [](void* context, unsigned chunk, uint64_t at, const unsigned char* bytes,
                   unsigned length) {
        CHead* head = static_cast<CHead*>(context);
        if (chunk == 0 && at == head->from)
            std::memcpy(head->bytes, bytes, length < head->length ? length : head->length);
        return true;
    };
    const uint64_t shardLength = GetShardLength(m_chunkSize, m_base.Length());
    if (!DecodeGroup(0, 0, 4, sink, &head) || !m_first.DecodeStubLength(head.bytes, shardLength) ||
        m_first.stubLength > kMaxStubLength)
        return false;
    head.from = m_first.GetMiddleOffset();
    const uint64_t left = shardLength - head.from;
    head.length = left < kMaxFirstShardMiddle ? static_cast<unsigned>(left) : kMaxFirstShardMiddle;
    if (!DecodeGroup(0, head.from, head.from + head.length, sink, &head) ||
        !m_first.DecodeMiddle(head.bytes, head.length, shardLength) ||
        m_first.record.crc != m_fileCrc)
        return false;
    ResetChunks(0);
    return true;
}

bool CSetRepair::WriteFirstChunk(const char* path, const char* written, bool decoded)
{
    CStr shardPath(path);
    shardPath += kShardSuffix;
    const bool done = decoded && WriteFirstChunkFrom(shardPath, written);
    std::remove(shardPath);
    return done;
}

// Chunk 0 from its rebuilt shard: the archive the split wrote, with the
// stub as head, its entries in their order and its header from the
// checksum of its data.
bool CSetRepair::WriteFirstChunkFrom(const char* shardPath, const char* path)
{
    const unsigned dataCrc = m_chunkTable[0].crc;
    CFileHandle shard(shardPath, "rb");
    std::vector<char> stub(m_first.stubLength);
    if (!shard || !ReadAt(shard, m_first.GetStubOffset(), stub.data(), m_first.stubLength) ||
        PlatformSeek(shard, m_first.GetDataOffset(), SEEK_SET) != 0)
        return false;
    CAppendedArchive archive(stub.data(), m_first.stubLength);
    unsigned char record[kLargeFileRecordSize], header[kChunkHeaderSize];
    // In the form chunk 0 stored it (standard input stores the large one).
    m_first.record.Encode(record, m_first.GetRecordLength());
    const CChunkHeader values = {dataCrc, m_first.dataLength, 0};
    values.Encode(header);
    const CStr next = GetChunkFileName(1);
    archive.AddBuffer(m_first.name, static_cast<unsigned>(std::strlen(m_first.name)) + 1);
    archive.AddBuffer(record, m_first.GetRecordLength());
    archive.AddBuffer(next.Get(), next.Length() + 1);
    archive.AddBuffer(header, kChunkHeaderSize);
    CStreamFile data(shard, m_first.dataLength, kStreamRead, kFileBorrowed);
    archive.AddStream(data);
    CStreamFile target(path, kStreamWrite, kShareDenyNone);
    archive.Write(target);
    target.Close();
    return true;
}

