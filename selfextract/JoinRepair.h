// The repair a join makes as it goes, in both joiners. When a later chunk is
// missing or fails a check and its group's recovery files lie beside the
// chunks (RecoveryFormat.h), the join leaves the chunk's place in the output
// empty and goes on; at the end of the group the lost chunks are rebuilt
// straight into their places, from the group's other chunks as the output
// holds them (each checked when it was copied) and its recovery files, a
// stripe a step. Then they are read back, and the whole file's checksum goes
// on over them as over a copied chunk: the whole-file check at the end
// covers every rebuilt byte.
//
// Nothing is written beside the chunks and nothing over anything: the only
// file written is the join's own output.
#pragma once

#include "ChunkSet.h"
#include "GroupDecoder.h"
#include "RecoveryFormat.h"
#include "Str.h"

#include <cstdint>
#include <cstdio>

class CJoinRepair {
public:
    CJoinRepair() = default;
    CJoinRepair(const CJoinRepair&) = delete;
    CJoinRepair& operator=(const CJoinRepair&) = delete;
    ~CJoinRepair();

    // Where chunk `index`'s data starts in the output and the whole file's
    // checksum before it: the join gives it for chunk 0 and, after each
    // chunk, for the next one (the file's size after the last).
    void Record(unsigned index, uint64_t start, unsigned crcBefore);
    // A chunk the join has copied and checked, and its data's checksum.
    void Checked(unsigned index, unsigned crc);

    // Chunk `index` >= 1 (its file `name`, the next one `nextName`) is
    // missing, or there but failing a check. True when the recovery files
    // of its group are there to rebuild it with the group's other lost
    // chunks: `end` is then where its data ends in the output, the place
    // the join skips. False when they are not: `text` says how many files are lost
    // and how many recovery files would be needed, or is empty when the
    // group has no recovery file at all (the join fails as without them).
    bool Lose(const CChunkSet& set, unsigned index, bool missing, const char* name,
              const char* nextName, uint64_t& end, char* text, unsigned size);
    // Whether chunk `index`, just copied or lost, ends a group with lost
    // chunks (`last`: it is the set's last chunk).
    bool EndsDamagedGroup(unsigned index, bool last) const;

    enum Progress { kRebuilding, kRebuilt, kFailed };
    // One step of the rebuild of the group that chunk `last` ended, in
    // `output` (the join's output file, flushed): kRebuilding while stripes
    // are left.
    // Once kRebuilt, GetCrcAfterGroup is the whole file's checksum up to the
    // group's end.
    Progress Rebuild(const CChunkSet& set, FILE* output, unsigned last);
    unsigned GetCrcAfterGroup() const { return m_crcAfterGroup; }
    // The chunk the dialog names while its group is rebuilt.
    const char* GetFirstLostName() const { return m_firstLostName; }
    unsigned GetFirstLost() const { return FirstOfGroup() + m_lost[0]; }
    // "\nFile chunk #3 big.001 rebuilt from the recovery files.", a line a
    // chunk, for the box that ends the run.
    const char* GetReport() const { return m_report; }
    static void AddReportLine(CStr& report, unsigned index, const char* name);

private:
    // Ring of the last chunks' places: a group has fewer than 256 chunks,
    // so the places of a whole group and its end are all still there.
    static constexpr unsigned kRing = 256;
    struct CPlace {
        uint64_t start;
        unsigned crcBefore;
        unsigned crc;
    };

    CPlace& Place(unsigned index) { return m_places[index % kRing]; }
    unsigned Length(unsigned index) { return static_cast<unsigned>(Place(index + 1).start - Place(index).start); }
    unsigned FirstOfGroup() const { return m_group * GetGroupSize(m_count); }
    void OpenGroup(unsigned index, unsigned fileCrc);
    void CloseGroup();
    bool StartRebuild(const CChunkSet& set, FILE* output, unsigned last);
    bool ReadFirstHead(const CChunkSet& set, CShardSource& source);
    bool FinishRebuild(FILE* output, unsigned last);

    CPlace m_places[kRing] = {};
    CStr m_base;            // "dir/big" of dir/big.000
    unsigned m_count = 0;   // N, once a recovery file told it
    unsigned m_chunkSize = 0;
    unsigned m_baseLength = 0; // of "big", as the recovery files tell it
    unsigned m_group = 0;   // of the lost chunks
    unsigned m_groupChunks = 0; // k, as its recovery files tell it
    FILE* m_recovery[kMaxRecoveryFiles] = {}; // the group's sound ones, by index
    unsigned m_recoveryCount = 0;
    unsigned char m_lost[kMaxRecoveryFiles] = {}; // by number in the group
    unsigned m_lostCount = 0, m_missing = 0;
    CStr m_firstLostName;
    CGroupDecoder* m_decoder = nullptr;
    unsigned m_at = 0, m_to = 0; // the bytes of every lost shard rebuilt, and to rebuild
    unsigned char* m_firstHead = nullptr; // the first shard's bytes before chunk 0's data
    unsigned m_crcAfterGroup = 0;
    CStr m_report;
};
