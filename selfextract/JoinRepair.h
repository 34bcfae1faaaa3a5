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
#include "OutputFile.h"
#include "RecoveryFormat.h"
#include "Str.h"

#include <cstdint>
#include <cstdio>

class CJoinRepair {
public:
    // Value-initialized (a member initialized with ()): every member starts
    // at zero.
    CJoinRepair() = default;
    CJoinRepair(const CJoinRepair&) = delete;
    CJoinRepair& operator=(const CJoinRepair&) = delete;
    ~CJoinRepair() { CloseGroup(); }

    // After chunk `index`, copied and checked or lost: where the next
    // chunk's data starts in the output and the whole file's checksum there
    // (`last`: it was the set's last chunk). True when it ends a group with
    // lost chunks: Rebuild them then.
    bool Passed(unsigned index, uint64_t next, unsigned crcAfter, bool last)
    {
        Place(index + 1) = {next, crcAfter};
        m_last = index;
        return m_lostCount > 0 && (last || index + 1 - m_first == GetGroupSize(m_count));
    }

    // Chunk `index` >= 1, file `name`, is missing, or there but failing a
    // check; `nextName` takes the next chunk's name by the splitter's rule.
    // True when the recovery files of its group are there to rebuild it
    // with the group's other lost chunks: `end` is then where its data ends
    // in the output, the place the join skips. False when they are not: the
    // display is told how many files are lost and how many recovery files
    // would be needed, or nothing when there is no recovery file at all
    // (the join fails as without them).
    bool Lose(IJoinerDisplay& display, const CChunkSet& set, unsigned index, bool missing,
              const char* name, char* nextName, uint64_t& end);

    enum Progress { kRebuilding, kRebuilt, kFailed };
    // One step of the rebuild of the group Passed ended, in `output` (the
    // join's output file, flushed): kRebuilding while stripes are left.
    // Once kRebuilt, `crc` is the whole file's checksum up to the group's
    // end, from the group read back, and the output stands at its end.
    Progress Rebuild(CChunkSet& set, FILE* output, unsigned& crc);
    // The group's first lost chunk and its name: the dialog names it while
    // the group is rebuilt.
    unsigned GetFirstLost() const { return m_firstLost; }
    const char* GetFirstLostName() const { return m_firstLostName; }
    // "\nFile chunk #3 big.001 rebuilt from the recovery files.", a line a
    // chunk, for the box that ends the run.
    const char* GetReport() const { return m_report; }
    static void AddReportLine(CStr& report, unsigned index, const char* name);

private:
    // Where a chunk's data starts in the output, and the whole file's
    // checksum before it.
    struct CPlace {
        uint64_t start;
        unsigned crcBefore;
    };
    // Ring of the last chunks' places: a group has fewer than 256 chunks,
    // so the places of a whole group and its end are all still there.
    static constexpr unsigned kRing = 256;

    CPlace& Place(unsigned index) { return m_places[index % kRing]; }
    void OpenGroup(const CChunkSet& set, unsigned index, const char* name, unsigned baseLength);
    void CloseGroup();
    bool StartRebuild(CChunkSet& set, FILE* output);

    // Members read most come first: small offsets make short instructions.
    unsigned m_count;      // N, once a recovery file told it
    unsigned m_chunkSize;
    unsigned m_baseLength; // of "big", the chunks' base name
    unsigned m_first;      // the first chunk of the group of the lost chunks
    unsigned m_last;       // its last, once the join has passed it
    unsigned m_groupChunks; // k, as its recovery files tell it
    unsigned m_recoveryCount;
    unsigned m_lostCount, m_missing;
    unsigned m_at, m_to;   // the bytes of every lost shard rebuilt, and to rebuild
    unsigned m_firstLost;
    unsigned char m_lost[kMaxCodeWord]; // by number in the group: 1 lost
    CStreamFile* m_recovery[kMaxRecoveryFiles]; // the group's sound ones, by index
    CStr m_report;
    char m_firstLostName[kMaxName];
    char m_base[kMaxName]; // the chunks' base name (m_baseLength characters)
    CPlace m_places[kRing];
    CGroupDecoder m_decoder; // its stripes kept from one group to the next
};
