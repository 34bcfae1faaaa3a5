#include "GroupDecoder.h"

#include "Platform.h"

#include <cstring>

void CShardSource::Read(unsigned at, unsigned count, unsigned char* target) const
{
    std::memset(target, 0, count);
    if (at < headLength)
        std::memcpy(target, head + at, headLength - at < count ? headLength - at : count);
    // The file's bytes lie at [headLength, headLength + length) of the shard.
    const unsigned skip = at < headLength ? headLength - at : 0;
    const unsigned from = at + skip - headLength;
    if (skip < count && from < length) {
        const unsigned n = count - skip < length - from ? count - skip : length - from;
        if (PlatformSeek(file, static_cast<int64_t>(offset + from), SEEK_SET) != 0 ||
            std::fread(target + skip, 1, n, file) != n)
            std::memset(target + skip, 0, n);
    }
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
    if (p < k || !BuildDecodeMatrix(k, m, m_present, m_lost, e, m_matrix))
        return false;
    delete[] m_buffers;
    m_buffers = new unsigned char[static_cast<size_t>(k + e) * kRecoveryStripe];
    for (unsigned i = 0; i < k; ++i)
        m_in[i] = m_buffers + static_cast<size_t>(i) * kRecoveryStripe;
    for (unsigned x = 0; x < e; ++x)
        m_out[x] = m_buffers + static_cast<size_t>(k + x) * kRecoveryStripe;
    return true;
}

void CGroupDecoder::Decode(unsigned at, unsigned length)
{
    for (unsigned i = 0; i < m_k; ++i)
        sources[m_present[i]].Read(at, length, const_cast<unsigned char*>(m_in[i]));
    ApplyMatrix(m_matrix, m_lostCount, m_k, m_in, m_out, length);
}
