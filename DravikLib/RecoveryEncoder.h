// Computes a set's recovery files (RecoveryFormat.h) while the split writes
// its chunks, so that the input is read once: recovery shard r of a group is
// the sum over its chunks j of Cauchy(k, r, j) * shard j, and each block of
// chunk data is added into its group's recovery shards, held in memory, as
// it passes. The files are the ones CRecoveryWriter writes from a second
// read, byte for byte.
//
// What is known only at the end comes in then, by the code's linearity:
// the first shard's head (the stub, the stored name, the file record with
// the whole file's size and checksum, chunk 0's data length) is added to
// group 0's shards, which stay in memory until then, and every header,
// which carries the whole file's checksum, is written last. A later group's
// shards go to their files as soon as its last chunk is written.
//
// Standard input has no size: each group is summed as a whole one (k = G),
// which every group but the last is. A shorter last group is summed again,
// at the end, from its chunk files just written (their checksums checked):
// fewer than one group's chunks read back, never the input.
#pragma once

#include "RecoveryFormat.h"
#include "Splitter.h"

#include <cstdint>
#include <vector>

class CRecoveryEncoder : public IChunkDataSink {
public:
    // The most memory the recovery shards take on this road, group 0's and
    // the current group's: a split with larger shards writes its recovery
    // files from a second read of its input (CRecoveryWriter).
    static constexpr uint64_t kMemoryBound = 64ull << 20;
    // Whether the recovery shards of `count` files per group, for chunks of
    // `chunkSize` bytes, fit in `bound` bytes.
    static bool Fits(unsigned chunkSize, unsigned count, uint64_t bound = kMemoryBound);

    // `count`: recovery files per group, 1 to kMaxRecoveryFiles. Attach it
    // to `splitter` with SetDataSink before the split; `listener` is asked
    // before an existing file is replaced.
    CRecoveryEncoder(CSplitter& splitter, unsigned count, ISplitterListener& listener);
    // Removes the recovery files of a run that did not finish.
    ~CRecoveryEncoder();

    void OnSplitStart(bool sized, unsigned chunkCount) override;
    void OnChunkData(unsigned index, unsigned at, const void* data, unsigned length) override;
    void OnChunkWritten(unsigned index, unsigned dataOffset, unsigned length, unsigned crc) override;

    // After the split: completes the shards and writes the files still to
    // write and every header. Raises errAborted when the listener refuses to
    // replace an existing file, or a stream error. False, with nothing
    // written, after a split that read its input twice and so handed over
    // nothing: its media were changed between chunks, and its recovery files
    // come after the chunks from one more read (CRecoveryWriter), as the
    // media in the drive then take them.
    bool Finish();
    unsigned GetFileCount() const { return m_fileCount; }

private:
    // Where a chunk's data was written, to read it back.
    struct CChunkPlace {
        unsigned index;
        unsigned dataOffset;
        unsigned length;
        unsigned crc;
    };
    // A group whose shards are in its first `created` files, its headers
    // still to write.
    struct CWrittenGroup {
        unsigned group;
        unsigned chunks;
        unsigned created;
        unsigned shardCrcs[kMaxRecoveryFiles];
    };

    unsigned GetChunksOf(unsigned group) const;
    unsigned char* GetShards(unsigned group);
    void Add(unsigned index, unsigned k, unsigned at, const unsigned char* data, unsigned length);
    void AddFromFile(const CChunkPlace& place, unsigned k);
    void AddFirstHead(unsigned k);
    void WriteShards(unsigned group, unsigned k);
    void WriteHeaders();
    void WriteFiles(unsigned count);

    CSplitter& m_splitter;
    ISplitterListener& m_listener;
    unsigned m_count;      // N
    unsigned m_groupSize;  // G
    unsigned m_shardLength; // S
    CStr m_folderAndBase;
    CStr m_base;
    bool m_started;
    bool m_sized;
    unsigned m_chunkCount; // known for a sized input only
    unsigned m_headLength; // the first shard's bytes before chunk 0's data
    // N shards of S bytes each: group 0's, and the group being written.
    std::vector<unsigned char> m_firstShards;
    std::vector<unsigned char> m_currentShards;
    unsigned m_currentGroup;
    // Standard input: the chunks of the group being written.
    std::vector<CChunkPlace> m_places;
    std::vector<CWrittenGroup> m_written;
    unsigned m_fileCount;
    bool m_finished;
};
