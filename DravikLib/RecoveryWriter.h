// Writes the recovery files of a set that was just split (RecoveryFormat.h),
// from the input, read again, and the stub: the chunks are not read again,
// so they may already have been carried away on their media. The road of
// shards too large to be computed in memory while the chunks are written
// (RecoveryEncoder.h).
#pragma once

#include "Splitter.h"

#include <vector>

// The first shard's bytes before chunk 0's data: the stub's length and the
// stub, the stored name, the set's file record as chunk 0 stores it and
// chunk 0's data length.
std::vector<unsigned char> GetFirstShardHead(CSplitter& splitter, const CSetDescription& set);

class CRecoveryWriter {
public:
    // `splitter` has split; `count`: recovery files per group, 1 to
    // kMaxRecoveryFiles.
    CRecoveryWriter(CSplitter& splitter, unsigned count);

    // Writes every group's recovery files. Raises errAborted when the
    // listener refuses to replace an existing file, errReadInput, or a
    // stream error.
    void Write(ISplitterListener& listener);
    unsigned GetFileCount() const { return m_fileCount; }

private:
    void WriteGroup(FILE* input, unsigned group, ISplitterListener& listener);
    void ReadShard(FILE* input, unsigned chunk, unsigned from, unsigned length,
                   unsigned char* target);

    CSetDescription m_set;
    unsigned m_count;
    unsigned m_fileCount;
    CStr m_base; // the base name, without folder
    std::vector<unsigned char> m_firstHead; // the first shard up to chunk 0's data
};
