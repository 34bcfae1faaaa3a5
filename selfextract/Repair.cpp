#include "Repair.h"

#include "AppendedArchive.h"
#include "ChunkSet.h"
#include "Crc32.h"
#include "Platform.h"
#include "ReedSolomon.h"
#include "StreamFile.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The most chunks a set may have for a repair: 16 Mi chunks, 24 TB of
// 1.44 MB floppies. A crafted first chunk cannot make the repair probe
// billions of names.
constexpr unsigned kMaxRepairChunks = 1u << 24;

CStr ChunkZeroPath(const char* folderAndBase)
{
    CStr path(folderAndBase);
    path += ".exe";
    return path;
}

} // namespace

int64_t CSetRepair::FileLength(FILE* file)
{
    if (PlatformSeek(file, 0, SEEK_END) != 0)
        return -1;
    return PlatformTell(file);
}

bool CSetRepair::ReadAt(FILE* file, uint64_t offset, void* target, unsigned length)
{
    return PlatformSeek(file, static_cast<int64_t>(offset), SEEK_SET) == 0 &&
           std::fread(target, 1, length, file) == length;
}

bool CSetRepair::CrcAt(FILE* file, uint64_t offset, uint64_t length, unsigned& crc)
{
    crc = 0;
    return UpdateCrcAt(file, offset, length, crc);
}

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

} // namespace

CSetRepair::CSetRepair(const char* folderAndBase)
    : m_folderAndBase(folderAndBase), m_chunks(ChunkZeroPath(folderAndBase)), m_count(0), m_chunkSize(0), m_fileCrc(0),
      m_firstGroupChunks(0), m_recoveryFiles(nullptr), m_recoverySlots(0), m_chunkTable(nullptr),
      m_chunkCount(0), m_firstSound(false), m_recordKnown(false), m_firstCrc(0), m_first(),
      m_layout(), m_rebuiltBesideChunks(false)
{
    const char* name = folderAndBase;
    for (const char* p = folderAndBase; *p; ++p)
        if (IsSeparator(*p))
            name = p + 1;
    m_base = name;
}

CSetRepair::~CSetRepair()
{
    delete[] m_chunkTable;
    delete[] m_recoveryFiles;
}

void CSetRepair::ResetChunks(unsigned count)
{
    delete[] m_chunkTable;
    m_chunkTable = count ? new CChunkEntry[count]() : nullptr;
    m_chunkCount = count;
}

CStr CSetRepair::GetChunkFileName(unsigned index) const
{
    char ext[16] = ".exe";
    if (index > 0)
        PlatformFormat(ext, sizeof ext, ".%03X", index - 1);
    CStr name(m_base);
    name += ext;
    return name;
}

CStr CSetRepair::GetChunkPath(unsigned index) const
{
    CStr path(m_folderAndBase);
    path += GetChunkFileName(index).Get() + m_base.Length();
    return path;
}

void CSetRepair::Fail(const char* text)
{
    m_error = text;
}

unsigned CSetRepair::GetLostCount(ChunkState state) const
{
    unsigned count = 0;
    for (unsigned i = 0; i < m_chunkCount; ++i)
        count += m_chunkTable[i].state == state;
    return count;
}

unsigned CSetRepair::GetGroupCount() const
{
    // The count is at most kMaxRepairChunks: no 64-bit division (the stub
    // would take libgcc's).
    return (GetChunkCount() + GroupSize() - 1) / GroupSize();
}

unsigned CSetRepair::GetRecoveryLost() const
{
    return GetGroupCount() * m_count - GetRecoveryCount();
}

unsigned CSetRepair::GroupChunks(unsigned group) const
{
    const unsigned first = group * GroupSize();
    if (m_chunkCount == 0)
        return m_firstGroupChunks;
    return GetChunkCount() - first < GroupSize() ? GetChunkCount() - first : GroupSize();
}

unsigned CSetRepair::GetGroupLost(unsigned group) const
{
    const unsigned first = group * GroupSize();
    unsigned lost = 0;
    for (unsigned j = 0; j < GroupChunks(group); ++j)
        lost += m_chunkTable[first + j].state != kSound;
    return lost;
}

bool CSetRepair::HasRecoveryFile(unsigned group, unsigned index) const
{
    const size_t at = static_cast<size_t>(group) * m_count + index;
    return at < m_recoverySlots && m_recoveryFiles[at] == kFileSound;
}

CSetRepair::ChunkState CSetRepair::GetRecoveryState(unsigned number) const
{
    if (number - 1 >= m_recoverySlots)
        return kMissing;
    const unsigned char state = m_recoveryFiles[number - 1];
    return state == kFileMissing ? kMissing : state == kFileDamaged ? kDamaged : kSound;
}

bool CSetRepair::IsRecoveryRebuilt(unsigned number) const
{
    return number - 1 < m_recoverySlots && m_recoveryFiles[number - 1] == kFileRebuilt;
}

void CSetRepair::SetRecoveryState(unsigned number, unsigned to, RecoveryState state)
{
    if (m_recoverySlots < number) {
        if (state == kFileMissing)
            return;
        // Room for every number the caller may set.
        unsigned char* slots = new unsigned char[to]();
        if (m_recoverySlots)
            std::memcpy(slots, m_recoveryFiles, m_recoverySlots);
        delete[] m_recoveryFiles;
        m_recoveryFiles = slots;
        m_recoverySlots = to;
    }
    m_recoveryFiles[number - 1] = state;
}

unsigned CSetRepair::GetGroupRecovery(unsigned group) const
{
    unsigned count = 0;
    for (unsigned j = 0; j < m_count; ++j)
        count += HasRecoveryFile(group, j);
    return count;
}

unsigned CSetRepair::GetRecoveryCount() const
{
    unsigned count = 0;
    for (unsigned n = 0; n < m_recoverySlots; ++n)
        count += m_recoveryFiles[n] == kFileSound;
    return count;
}

bool CSetRepair::IsRepairable() const
{
    for (unsigned g = 0; g < GetGroupCount(); ++g)
        if (GetGroupLost(g) > GetGroupRecovery(g))
            return false;
    return true;
}

bool CSetRepair::Scan()
{
    m_firstSound = CheckFirstChunk();
    if (!FindRecoveryFiles(1, kMaxCodeWord))
        return false;
    if (!m_firstSound)
        return ScanWithoutFirstChunk();
    m_layout = {m_first.record.size, m_chunkSize, m_first.dataLength, m_base.Length()};
    return CheckAllChunks();
}

// The recovery files of the set: the first sound one found names N, the
// chunk size and (when chunk 0 could not) the whole file's checksum; the
// others must agree. The names of the first 256 are tried, then those of
// every group once the chunk count is known. A file at a name that fails
// is damaged: --repair may write it again.
bool CSetRepair::FindRecoveryFiles(unsigned from, unsigned to)
{
    for (unsigned number = from; number <= to; ++number) {
        CRecoveryHeader header;
        CStreamFile* file = m_chunks.OpenRecoveryFile(GetRecoveryName(m_base, number), header);
        const unsigned length = file ? file->GetLength() : 0;
        const bool sound = file && IsRecoveryFileSound(file->GetFile(), header, length);
        const bool there = file || PlatformIsRegularFile(GetRecoveryPath(number));
        delete file;
        SetRecoveryState(number, to, there ? kFileDamaged : kFileMissing);
        if (!sound)
            continue;
        if (m_count == 0 && !m_recordKnown)
            m_fileCrc = header.fileCrc;
        if (m_count == 0) {
            m_count = header.count;
            m_chunkSize = length;
        }
        if (header.count != m_count || length != m_chunkSize || header.fileCrc != m_fileCrc ||
            header.group * m_count + header.index + 1 != number ||
            std::strcmp(header.base, m_base) != 0)
            continue;
        if (header.group == 0)
            m_firstGroupChunks = header.chunks;
        SetRecoveryState(number, to, kFileSound);
    }
    // A chunk size too small for the longest next name holds no set.
    return m_count > 0 && m_chunkSize > GetChunkOverhead(m_base.Length() + 9);
}

void CSetRepair::SetFirstChunk(const char* name, const CFileRecord& record, unsigned dataLength,
                               unsigned dataCrc, unsigned headLength)
{
    std::strcpy(m_first.name, name);
    m_first.record = record;
    m_first.stubLength = headLength;
    m_first.dataLength = dataLength;
    m_fileCrc = record.crc;
    m_firstCrc = dataCrc;
    m_firstSound = true;
    m_recordKnown = true;
}

// A later chunk: its next name as the rules give it (but the last chunk's,
// which no joiner reads and no checksum covers), its index, its length (the
// expected one, when known: 0 is not) and the checksum of its data.
CSetRepair::ChunkState CSetRepair::CheckLaterChunk(unsigned index, unsigned expectedLength,
                                                   unsigned& dataLength, bool last)
{
    CStr reason;
    CStreamFile* chunk = m_chunks.OpenChunk(GetChunkFileName(index), reason);
    if (!chunk)
        return kMissing;
    char next[kMaxName];
    CChunkHeader header;
    unsigned crc = 0;
    const bool sound = ReadChunkStart(*chunk, next, header) == kChunkStartRead &&
                       (last || std::strcmp(next, GetChunkFileName(index + 1)) == 0) &&
                       header.index == index &&
                       // Bytes after the data its header counts are not
                       // read, by the joiner neither.
                       chunk->GetLength() - chunk->GetPosition() >= header.length &&
                       (expectedLength == 0 || header.length == expectedLength) &&
                       CrcAt(chunk->GetFile(), chunk->GetPosition(), header.length, crc) &&
                       crc == header.crc;
    delete chunk;
    if (!sound)
        return kDamaged;
    dataLength = header.length;
    m_chunkTable[index].crc = crc;
    return kSound;
}

bool CSetRepair::CheckAllChunks()
{
    if (m_layout.fileSize == 0 || m_first.dataLength == 0)
        return false;
    const unsigned count = m_layout.GetChunkCount();
    if (count > kMaxRepairChunks || count == 0)
        return false;
    const unsigned char first = m_firstSound ? kSound
                                : PlatformIsRegularFile(GetChunkPath(0)) ? kDamaged : kMissing;
    ResetChunks(count);
    m_chunkTable[0] = {m_first.dataLength, m_firstCrc, first, 0};
    // A first chunk may promise millions of chunks: past a group's worth
    // missing in a row no recovery file makes up for them, and the rest are
    // counted missing without asking the disk for each name.
    unsigned missingInARow = 0;
    for (unsigned i = 1; i < count; ++i) {
        m_chunkTable[i].state = missingInARow > GroupSize() ? kMissing
            : CheckLaterChunk(i, m_layout.GetDataLength(i), m_chunkTable[i].length, i + 1 == count);
        missingInARow = m_chunkTable[i].state == kMissing ? missingInARow + 1 : 0;
    }
    // The recovery files of the later groups, now that there is a count
    // (none to look for when the set is beyond repair already).
    if (GetGroupCount() * m_count > kMaxCodeWord && missingInARow <= GroupSize())
        FindRecoveryFiles(kMaxCodeWord + 1, GetGroupCount() * m_count);
    return true;
}

// Where a present shard's bytes lie: the data of a later chunk, the
// recovery shard of a recovery file, or, for a sound chunk 0, the first
// shard put together from its stub, its fields and its data.
bool CSetRepair::OpenShard(unsigned group, unsigned shard, CShardSource& source, COpenFiles& files)
{
    const unsigned k = GroupChunks(group), index = group * GroupSize() + shard;
    if (index == 0) {
        // A sound chunk 0: its payload holds where its ranges lie.
        m_firstSet.reset(new CChunkSet(GetChunkPath(0)));
        return !m_firstSet->ReadPayload() && GetFirstShard(*m_firstSet, source);
    }
    const bool recovery = shard >= k;
    FILE* file = PlatformOpenShared(recovery ? GetRecoveryPath(group * m_count + shard - k + 1) : GetChunkPath(index),
                                    "rb", kShareDenyNone);
    if (!file)
        return false;
    files.files[files.count++] = file;
    source.file = file;
    source.count = 1;
    if (recovery)
        source.ranges[0] = {kRecoveryFixedSize + m_base.Length(), GetShardLength(m_chunkSize, m_base.Length())};
    else
        source.ranges[0] = {GetChunkFileName(index + 1).Length() + 1 + kChunkHeaderSize, m_chunkTable[index].length};
    return true;
}

// Rebuilds bytes [from, to) of every lost data shard of a group, a stripe
// at a time, from the first k shards that are sound: the sound chunks, then
// the sound recovery files. Each stripe goes to `sink`.
bool CSetRepair::DecodeGroup(unsigned group, uint64_t from, uint64_t to,
                             bool (*sink)(void*, unsigned, uint64_t, const unsigned char*, unsigned),
                             void* context)
{
    const unsigned k = GroupChunks(group), first = group * GroupSize();
    unsigned char lost[kMaxCodeWord] = {};
    for (unsigned j = 0; j < k + m_count; ++j)
        lost[j] = j < k ? m_chunkTable[first + j].state != kSound : !HasRecoveryFile(group, j - k);
    const std::unique_ptr<CGroupDecoder> decoder(new CGroupDecoder());
    if (!decoder->Start(k, m_count, lost))
        return false;
    if (decoder->GetLostCount() == 0)
        return true;
    COpenFiles files;
    for (unsigned j = 0; j < k + m_count; ++j)
        if (!lost[j] && !OpenShard(group, j, decoder->sources[j], files))
            return false;
    for (uint64_t at = from; at < to;) {
        const unsigned length = to - at < kRecoveryStripe ? static_cast<unsigned>(to - at) : kRecoveryStripe;
        decoder->Decode(static_cast<unsigned>(at), length);
        for (unsigned x = 0; x < decoder->GetLostCount(); ++x)
            if (!sink(context, first + decoder->GetLost(x), at, decoder->Out(x), length))
                return false;
        at += length;
    }
    return true;
}

namespace {

// A chunk being rebuilt: the bytes of its shard [from, to) go to `file`,
// and their checksum is kept.
struct CRebuilt {
    unsigned chunk;
    FILE* file;
    uint64_t to;
    unsigned crc;
    uint64_t crcFrom, crcTo; // the range of the shard that is the chunk's data
};

// At most N chunks of a group are rebuilt.
struct CRebuiltSet {
    CRebuilt chunks[kMaxRecoveryFiles];
    unsigned count;
};

bool WriteStripe(void* context, unsigned chunk, uint64_t at, const unsigned char* bytes,
                 unsigned length)
{
    CRebuiltSet* set = static_cast<CRebuiltSet*>(context);
    for (unsigned n = 0; n < set->count; ++n) {
        CRebuilt& rebuilt = set->chunks[n];
        if (rebuilt.chunk != chunk)
            continue;
        const unsigned count = at >= rebuilt.to ? 0
                               : rebuilt.to - at < length ? static_cast<unsigned>(rebuilt.to - at)
                                                          : length;
        if (count > 0 && std::fwrite(bytes, 1, count, rebuilt.file) != count)
            return false;
        if (at < rebuilt.crcTo && at + length > rebuilt.crcFrom) {
            const uint64_t a = at > rebuilt.crcFrom ? at : rebuilt.crcFrom;
            const uint64_t b = at + length < rebuilt.crcTo ? at + length : rebuilt.crcTo;
            rebuilt.crc = UpdateCrc32(bytes + (a - at), static_cast<unsigned>(b - a), rebuilt.crc);
        }
    }
    return true;
}

} // namespace

bool CSetRepair::IsRebuilt(unsigned index) const
{
    return index < m_chunkCount && m_chunkTable[index].rebuilt;
}

CStr CSetRepair::GetRebuiltPath(unsigned index) const
{
    CStr path = m_rebuiltBesideChunks ? GetChunkPath(index) : GetChunkFileName(index);
    path += m_rebuiltSuffix;
    return path;
}

void CSetRepair::RemoveRebuilt()
{
    for (unsigned i = 0; i < m_chunkCount; ++i) {
        if (m_chunkTable[i].rebuilt)
            std::remove(GetRebuiltPath(i));
        m_chunkTable[i].rebuilt = 0;
    }
}

bool CSetRepair::Rebuild(bool besideChunks, const char* suffix, bool firstChunkOnly)
{
    if (!IsRepairable()) {
        Fail("Too many files of the set are lost.");
        return false;
    }
    for (unsigned i = 0; i < m_chunkCount; ++i)
        m_chunkTable[i].rebuilt = 0;
    m_rebuiltBesideChunks = besideChunks;
    m_rebuiltSuffix = suffix;
    m_firstChunkOnly = firstChunkOnly;
    bool done = true;
    for (unsigned g = 0; done && g < (firstChunkOnly ? 1 : GetGroupCount()); ++g)
        done = GetGroupLost(g) == 0 || RebuildGroup(g);
    // A chunk 0 alone is checked with the whole file when it is joined.
    if (done && !firstChunkOnly && !AddsUpToFile()) {
        Fail("Invalid checksum.");
        done = false;
    }
    // The rebuilt chunks take their names only now: a failed rebuild
    // leaves a damaged chunk where it was.
    for (unsigned i = 0; i < m_chunkCount; ++i) {
        if (m_chunkTable[i].rebuilt != kWritten)
            continue;
        const CStr path = GetRebuiltPath(i);
        CStr written(path);
        written += kPartSuffix;
        if (done && !PlatformReplaceFile(written, path)) {
            Fail("Could not write a rebuilt chunk.");
            done = false;
        }
        m_chunkTable[i].rebuilt = done;
        if (!done)
            std::remove(written);
    }
    return done;
}

bool CSetRepair::AddsUpToFile() const
{
    unsigned crc = 0;
    for (unsigned i = 0; i < GetChunkCount(); ++i)
        crc = CombineCrc32(crc, m_chunkTable[i].crc, m_chunkTable[i].length);
    return crc == m_fileCrc;
}

void CSetRepair::GetDataRange(unsigned index, uint64_t& from, uint64_t& to)
{
    if (index == 0) {
        from = m_first.GetDataOffset();
        to = from + m_first.dataLength;
    } else {
        m_chunkTable[index].length = m_layout.GetDataLength(index);
        from = 0;
        to = m_chunkTable[index].length;
    }
}

bool CSetRepair::WouldRebuild()
{
    if (!IsRepairable())
        return false;
    for (unsigned g = 0; g < GetGroupCount(); ++g) {
        const unsigned k = GroupChunks(g), first = g * GroupSize();
        // No file and nothing to write (`to` 0): the stripes only go into
        // each lost chunk's checksum. A group has no more lost chunks than
        // recovery files.
        CRebuiltSet set;
        set.count = 0;
        uint64_t to = 0;
        for (unsigned i = first; i < first + k; ++i) {
            if (m_chunkTable[i].state == kSound)
                continue;
            CRebuilt& rebuilt = set.chunks[set.count++];
            rebuilt = {i, nullptr, 0, 0, 0, 0};
            GetDataRange(i, rebuilt.crcFrom, rebuilt.crcTo);
            to = rebuilt.crcTo > to ? rebuilt.crcTo : to;
        }
        if (set.count > 0 && !DecodeGroup(g, 0, to, WriteStripe, &set)) {
            Fail("Could not read the set's files.");
            return false;
        }
        for (unsigned n = 0; n < set.count; ++n)
            m_chunkTable[set.chunks[n].chunk].crc = set.chunks[n].crc;
    }
    return AddsUpToFile();
}

// The group's lost chunks: each later chunk written as a chunk file (its
// header last, when its checksum is known), chunk 0's shard to a scratch
// file from which chunk 0 is then written.
bool CSetRepair::RebuildGroup(unsigned group)
{
    const unsigned k = GroupChunks(group), first = group * GroupSize();
    CRebuiltSet set;
    set.count = 0;
    uint64_t to = 0;
    for (unsigned j = 0; j < k; ++j) {
        const unsigned i = first + j;
        if (m_chunkTable[i].state == kSound || (m_firstChunkOnly && i > 0))
            continue;
        CStr part = GetRebuiltPath(i);
        part += i == 0 ? kShardSuffix : kPartSuffix;
        CRebuilt rebuilt = {i, std::fopen(part, "wb"), 0, 0, 0, 0};
        if (!rebuilt.file || set.count == kMaxRecoveryFiles) {
            for (unsigned n = 0; n < set.count; ++n)
                std::fclose(set.chunks[n].file);
            if (rebuilt.file)
                std::fclose(rebuilt.file);
            Fail("Could not create output file.");
            return false;
        }
        GetDataRange(i, rebuilt.crcFrom, rebuilt.crcTo);
        rebuilt.to = rebuilt.crcTo;
        if (i > 0) {
            const CStr next = GetChunkFileName(i + 1);
            const unsigned char room[kChunkHeaderSize] = {};
            std::fwrite(next.Get(), 1, next.Length() + 1, rebuilt.file);
            std::fwrite(room, 1, kChunkHeaderSize, rebuilt.file);
        }
        to = rebuilt.to > to ? rebuilt.to : to;
        set.chunks[set.count++] = rebuilt;
        // Rebuild renames it, or removes it when this group or a later
        // one fails.
        m_chunkTable[i].rebuilt = kWritten;
    }
    bool done = DecodeGroup(group, 0, to, WriteStripe, &set);
    for (unsigned n = 0; n < set.count; ++n) {
        CRebuilt& rebuilt = set.chunks[n];
        m_chunkTable[rebuilt.chunk].crc = rebuilt.crc;
        if (rebuilt.chunk > 0) {
            unsigned char header[kChunkHeaderSize];
            const CChunkHeader values = {rebuilt.crc, m_chunkTable[rebuilt.chunk].length, rebuilt.chunk};
            values.Encode(header);
            const unsigned at = GetChunkFileName(rebuilt.chunk + 1).Length() + 1;
            done = done && PlatformSeek(rebuilt.file, at, SEEK_SET) == 0 &&
                   std::fwrite(header, 1, kChunkHeaderSize, rebuilt.file) == kChunkHeaderSize;
        }
        done = std::fclose(rebuilt.file) == 0 && done;
    }
    for (unsigned n = 0; n < set.count; ++n) {
        const unsigned chunk = set.chunks[n].chunk;
        const CStr path = GetRebuiltPath(chunk);
        CStr written(path);
        written += kPartSuffix;
        if (chunk == 0)
            done = WriteFirstChunk(path, written, done);
    }
    if (!done)
        Fail("Could not write a rebuilt chunk.");
    return done;
}

bool CSetRepair::RebuildRecoveryFiles()
{
    for (unsigned g = 0; g < GetGroupCount(); ++g)
        if (!RebuildGroupRecovery(g))
            return false;
    return true;
}

// The group's lost recovery files, as the split writes them: the rows of
// the encoding matrix for those files applied to the group's k data shards,
// read from the chunks a stripe at a time; each file's header first, its
// checksum written over it once the shard is.
bool CSetRepair::RebuildGroupRecovery(unsigned group)
{
    const unsigned k = GroupChunks(group);
    unsigned lost[kMaxRecoveryFiles], count = 0;
    for (unsigned j = 0; j < m_count; ++j)
        if (!HasRecoveryFile(group, j))
            lost[count++] = j;
    if (count == 0)
        return true;
    std::vector<unsigned char> rows(static_cast<size_t>(m_count) * k), matrix(static_cast<size_t>(count) * k);
    BuildEncodeMatrix(k, m_count, rows.data());
    for (unsigned x = 0; x < count; ++x)
        std::memcpy(&matrix[static_cast<size_t>(x) * k], &rows[static_cast<size_t>(lost[x]) * k], k);

    COpenFiles files;
    const std::unique_ptr<CShardSource[]> sources(new CShardSource[k]);
    for (unsigned j = 0; j < k; ++j) {
        if (!OpenShard(group, j, sources[j], files)) {
            Fail("Could not read the set's files.");
            return false;
        }
    }

    CRecoveryHeader header = {};
    header.count = m_count;
    header.chunks = k;
    header.group = group;
    header.fileCrc = m_fileCrc;
    header.baseLength = m_base.Length();
    std::memcpy(header.base, m_base.Get(), header.baseLength);
    unsigned char headerBytes[kMaxRecoveryHeader];
    CStr parts[kMaxRecoveryFiles];
    FILE* written[kMaxRecoveryFiles] = {};
    unsigned crcs[kMaxRecoveryFiles];
    bool done = true;
    for (unsigned x = 0; done && x < count; ++x) {
        parts[x] = GetRecoveryPath(group * m_count + lost[x] + 1);
        parts[x] += kPartSuffix;
        written[x] = std::fopen(parts[x], "wb");
        header.index = lost[x];
        header.Encode(headerBytes);
        crcs[x] = UpdateCrc32(headerBytes, header.GetSize() - 4, 0);
        done = written[x] && std::fwrite(headerBytes, 1, header.GetSize(), written[x]) == header.GetSize();
    }

    const unsigned shardLength = GetShardLength(m_chunkSize, m_base.Length());
    std::vector<unsigned char> buffers(static_cast<size_t>(k + count) * kRecoveryStripe);
    std::vector<unsigned char*> stripes(k + count);
    for (unsigned n = 0; n < k + count; ++n)
        stripes[n] = &buffers[static_cast<size_t>(n) * kRecoveryStripe];
    for (unsigned at = 0; done && at < shardLength;) {
        const unsigned length = shardLength - at < kRecoveryStripe ? shardLength - at : kRecoveryStripe;
        // A chunk cut short since it was checked fails here: the file
        // would carry its own checksum over wrong bytes.
        for (unsigned j = 0; done && j < k; ++j)
            done = sources[j].Transfer(at, length, stripes[j], false);
        if (done)
            ApplyMatrix(matrix.data(), count, k, stripes.data(), stripes.data() + k, length);
        for (unsigned x = 0; done && x < count; ++x) {
            crcs[x] = UpdateCrc32(stripes[k + x], length, crcs[x]);
            done = std::fwrite(stripes[k + x], 1, length, written[x]) == length;
        }
        at += length;
    }
    for (unsigned x = 0; x < count; ++x) {
        if (!written[x])
            continue;
        header.index = lost[x];
        header.selfCrc = crcs[x];
        header.Encode(headerBytes);
        done = done && PlatformSeek(written[x], 0, SEEK_SET) == 0 &&
               std::fwrite(headerBytes, 1, header.GetSize(), written[x]) == header.GetSize();
        done = std::fclose(written[x]) == 0 && done;
    }
    // Complete: each takes its name, over a damaged file, never over one
    // that came since the scan found none.
    for (unsigned x = 0; x < count; ++x) {
        if (!written[x])
            continue;
        const unsigned number = group * m_count + lost[x] + 1;
        const CStr path = GetRecoveryPath(number);
        const bool named = done && (GetRecoveryState(number) == kDamaged ? PlatformReplaceFile(parts[x], path)
                                                                           : PlatformRenameNew(parts[x], path));
        if (named)
            SetRecoveryState(number, GetRecoveryFileCount(), kFileRebuilt);
        else
            std::remove(parts[x]);
        done = done && named;
    }
    if (!done)
        Fail("Could not write a recovery file.");
    return done;
}

void DescribeLoss(const CSetRepair& repair, char* text, unsigned size)
{
    const unsigned missing = repair.GetLostCount(CSetRepair::kMissing);
    const unsigned damaged = repair.GetLostCount(CSetRepair::kDamaged);
    unsigned group = 0;
    while (group + 1 < repair.GetGroupCount() && repair.GetGroupLost(group) <= repair.GetGroupRecovery(group))
        ++group;
    if (repair.IsRepairable())
        PlatformFormat(text, size, "Chunks missing: %u, damaged: %u; repairable with the %u recovery files present",
                       missing, damaged, repair.GetRecoveryCount());
    else
        PlatformFormat(text, size, "Chunks missing: %u, damaged: %u; %u recovery files would be needed, %u present",
                       missing, damaged, repair.GetGroupLost(group), repair.GetGroupRecovery(group));
}
