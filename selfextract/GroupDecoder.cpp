#include "GroupDecoder.h"

#include "AppendedArchive.h"

#include "Platform.h"

#include <cstring>

bool CShardSource::Transfer(unsigned at, unsigned length, unsigned char* bytes, bool write) const
{
    // What a read does not reach stays zero.
    if (!write)
        std::memset(bytes, 0, length);
    bool done = true;
    unsigned start = 0; // where the range lies in the shard
    for (unsigned n = 0; n < count; ++n) {
        const unsigned end = start + ranges[n].length;
        const unsigned from = at > start ? at : start;
        const unsigned to = at + length < end ? at + length : end;
        unsigned char* const part = bytes + (from - at);
        if (from < to &&
            (PlatformSeek(file, static_cast<int64_t>(ranges[n].offset + (from - start)), SEEK_SET) != 0 ||
             (write ? std::fwrite(part, 1, to - from, file) : std::fread(part, 1, to - from, file)) != to - from))
            done = false;
        start = end;
    }
    return done;
}

bool GetFirstShard(CChunkSet& set, CShardSource& source)
{
    // The archive after the stub: the entry count, then each entry's name's
    // length, name, data length and data. A first chunk, a program, lies
    // within 4 GiB. The shard's last three ranges: the name's, the
    // record's and the data's entries (in the archive's order), each from
    // its data length on.
    CAppendedArchive& archive = set.GetArchive();
    unsigned r = 2;
    for (unsigned e = 0; e < kChunkEntryCount; ++e) {
        if (e == kEntryNextName || e == kEntryChunkHeader)
            continue;
        const CStreamFile* entry = archive.GetEntryFile(e);
        if (!entry)
            return false;
        source.file = entry->GetFile();
        source.ranges[r++] = {static_cast<uint64_t>(entry->GetStart()) - 4, 4 + entry->GetLength()};
    }
    // Then the trailer's stub length, after the data; the stub, before the
    // entry count and the name entry's name and its length.
    const CShardSource::CRange& data = source.ranges[4];
    source.ranges[0] = {data.offset + data.length, 4};
    source.ranges[1] = {0, static_cast<unsigned>(source.ranges[2].offset) - 8 -
                               static_cast<unsigned>(std::strlen(archive.GetEntryName(kEntryFileName)))};
    source.count = 5;
    return true;
}

bool CGroupDecoder::Start(unsigned k, unsigned m, const unsigned char* lost)
{
    unsigned p = 0, e = 0;
    for (unsigned s = 0; s < k + m && p < k; ++s) {
        if (!lost[s])
            m_present[p++] = static_cast<unsigned char>(s);
        else if (s < k && e < kMaxRecoveryFiles)
            m_lost[e++] = static_cast<unsigned char>(s);
    }
    m_k = k;
    m_lostCount = e;
    if (p < k)
        return false;
    delete[] m_buffers;
    m_buffers = new unsigned char[static_cast<size_t>(k + e) * kRecoveryStripe];
    for (unsigned i = 0; i < k + e; ++i)
        m_stripes[i] = m_buffers + static_cast<size_t>(i) * kRecoveryStripe;
    // The stripes, not yet read, hold the inversion's 2 k^2 bytes.
    return BuildDecodeMatrix(k, m, m_present, m_lost, e, m_matrix, m_buffers);
}

bool CGroupDecoder::Decode(unsigned at, unsigned length)
{
    for (unsigned i = 0; i < m_k; ++i)
        sources[m_present[i]].Transfer(at, length, m_stripes[i], false);
    ApplyMatrix(m_matrix, m_lostCount, m_k, m_stripes, m_stripes + m_k, length);
    bool written = true;
    for (unsigned x = 0; x < m_lostCount; ++x)
        if (sources[m_lost[x]].file)
            written = sources[m_lost[x]].Transfer(at, length, m_stripes[m_k + x], true) && written;
    return written;
}
