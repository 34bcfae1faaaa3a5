// The rebuilding half of the recovery code (RecoveryFormat.h): the lost data
// shards of one group, rebuilt a stripe at a time from k shards that are
// there, wherever their bytes lie: chunk files, the output a joiner wrote,
// recovery files. The joiners' repair (JoinRepair.h) and dravikx --repair
// (Repair.h) both rebuild through it.
#pragma once

#include "RecoveryFormat.h"

#include <cstdint>
#include <cstdio>

// Where a shard's bytes lie: `headLength` bytes in memory (the first
// shard's: its stub's length, the stub and its fields), then `length` bytes
// of `file` from `offset`, then zeros up to the shard length.
struct CShardSource {
    const unsigned char* head;
    unsigned headLength;
    FILE* file;
    uint64_t offset;
    unsigned length;

    // Bytes [at, at + count) of the shard. A file cut short since it was
    // checked reads as zeros: the checksums after the rebuild catch it.
    void Read(unsigned at, unsigned count, unsigned char* target) const;
};

class CGroupDecoder {
public:
    CGroupDecoder() = default;
    CGroupDecoder(const CGroupDecoder&) = delete;
    CGroupDecoder& operator=(const CGroupDecoder&) = delete;
    ~CGroupDecoder() { delete[] m_buffers; }

    // A group of `k` data shards (numbers 0 .. k - 1) and `m` recovery
    // shards (k .. k + m - 1); `lost[s]` is nonzero for a shard that is not
    // there. The data shards lost are rebuilt from the first k shards that
    // are, whose bytes `sources` gives, by number: set for every shard that
    // is there. False when fewer than k are there.
    bool Start(unsigned k, unsigned m, const unsigned char* lost);
    // The data shards rebuilt, by number, in the order Out gives them.
    unsigned GetLostCount() const { return m_lostCount; }
    unsigned GetLost(unsigned x) const { return m_lost[x]; }
    // Rebuilds bytes [at, at + length) of every lost data shard, length at
    // most kRecoveryStripe; Out(x) then holds the x-th one's.
    void Decode(unsigned at, unsigned length);
    const unsigned char* Out(unsigned x) const { return m_out[x]; }

private:
    // Members read most come first: small offsets make short instructions.
    unsigned m_k = 0, m_lostCount = 0;
    unsigned char* m_buffers = nullptr;
    unsigned char m_lost[kMaxRecoveryFiles];
    unsigned char* m_out[kMaxRecoveryFiles];
    unsigned char m_present[kMaxCodeWord];
    const unsigned char* m_in[kMaxCodeWord];
    unsigned char m_matrix[kMaxRecoveryFiles * kMaxCodeWord];

public:
    CShardSource sources[kMaxCodeWord];
};
