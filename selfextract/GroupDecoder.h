// The rebuilding half of the recovery code (RecoveryFormat.h): the lost data
// shards of one group, rebuilt a stripe at a time from k shards that are
// there, wherever their bytes lie: chunk files, the output a joiner wrote,
// recovery files. The joiners' repair (JoinRepair.h) and dravikx --repair
// (Repair.h) both rebuild through it.
#pragma once

#include "ChunkSet.h"
#include "RecoveryFormat.h"

#include <cstdint>
#include <cstdio>

// Where a shard's bytes lie: up to five ranges of one file, one after the
// other, then zeros up to the shard length. A data shard is a chunk's data,
// a recovery shard what follows a recovery file's header; the first shard
// is five ranges of the first chunk (GetFirstShard).
struct CShardSource {
    struct CRange {
        uint64_t offset;
        unsigned length;
    };
    FILE* file;
    unsigned count;
    CRange ranges[5];

    // Reads bytes [at, at + length) of the shard, or writes them (`write`)
    // where its ranges lie. A file cut short since it was checked reads as
    // zeros: the checksums after the rebuild catch it. False when a range
    // could not be read or written.
    bool Transfer(unsigned at, unsigned length, unsigned char* bytes, bool write) const;
};

// The first shard as the first chunk of `set` (its payload read) holds it:
// its stub's length (in the archive's trailer), the stub, the stored name's
// length and the name, the file record's length and the record, chunk 0's
// data length and its data (each length stands before its entry's data).
// False when the archive's entries are not files.
bool GetFirstShard(CChunkSet& set, CShardSource& source);

class CGroupDecoder {
public:
    // Value-initialized (new CGroupDecoder(), or a member initialized with
    // ()): every source starts without a file.
    CGroupDecoder() = default;
    CGroupDecoder(const CGroupDecoder&) = delete;
    CGroupDecoder& operator=(const CGroupDecoder&) = delete;
    ~CGroupDecoder() { delete[] m_buffers; }

    // A group of `k` data shards (numbers 0 .. k - 1) and `m` recovery
    // shards (k .. k + m - 1); `lost[s]` is nonzero for a shard that is not
    // there. The data shards lost are rebuilt from the first k shards that
    // are, whose bytes `sources` gives, by number: set for every shard that
    // is there, and for a lost one where its rebuilt bytes are to go. False
    // when fewer than k are there.
    bool Start(unsigned k, unsigned m, const unsigned char* lost);
    // The data shards rebuilt, by number, in the order Out gives them.
    unsigned GetLostCount() const { return m_lostCount; }
    unsigned GetLost(unsigned x) const { return m_lost[x]; }
    // Rebuilds bytes [at, at + length) of every lost data shard, length at
    // most kRecoveryStripe; Out(x) then holds the x-th one's, and they are
    // written where the sources of lost shards that have a file lie. False
    // when they could not all be written.
    bool Decode(unsigned at, unsigned length);
    const unsigned char* Out(unsigned x) const { return m_stripes[m_k + x]; }

private:
    // Members read most come first: small offsets make short instructions.
    unsigned m_k = 0, m_lostCount = 0;
    unsigned char* m_buffers = nullptr;
    unsigned char m_lost[kMaxRecoveryFiles];
    unsigned char m_present[kMaxCodeWord];
    unsigned char* m_stripes[kMaxCodeWord + kMaxRecoveryFiles]; // k read, then the lost
    unsigned char m_matrix[kMaxRecoveryFiles * kMaxCodeWord];

public:
    CShardSource sources[kMaxCodeWord];
};
