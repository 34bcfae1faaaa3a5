// The repair of a chunk set from its recovery files (RecoveryFormat.h). It
// finds the recovery files beside the chunks, checks every chunk, read
// through the one reader of chunk sets (ChunkSet.h: its index, its next
// name, its length and the checksum of its data) and every
// recovery file (its checksum): a chunk that fails is as lost as a missing
// one, and a damaged source would corrupt what is rebuilt. Then it says
// whether each group has enough recovery files left, and rebuilds the lost
// chunks as chunk files, a stripe of every shard at a time; dravikx --repair
// then writes the lost recovery files again from the whole set.
#pragma once

#include "ChunkFormat.h"
#include "ChunkSet.h"
#include "GroupDecoder.h"
#include "RecoveryFormat.h"
#include "Str.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class CSetRepair {
public:
    enum ChunkState : unsigned char { kSound, kMissing, kDamaged };

    // `folderAndBase`: the chunks' folder and base name ("dir/big" for
    // dir/big.exe, dir/big.000, dir/big.R01, ...).
    explicit CSetRepair(const char* folderAndBase);
    CSetRepair(const CSetRepair&) = delete;
    CSetRepair& operator=(const CSetRepair&) = delete;
    ~CSetRepair();

    // Reads every recovery file and checks every chunk. False when no sound
    // recovery file is there, or the set cannot be told from what is left
    // (chunk 0 and its group beyond repair).
    bool Scan();
    unsigned GetChunkCount() const { return m_chunkCount; }
    ChunkState GetState(unsigned index) const { return static_cast<ChunkState>(m_chunkTable[index].state); }
    unsigned GetLostCount(ChunkState state) const;
    unsigned GetLostCount() const { return GetLostCount(kMissing) + GetLostCount(kDamaged); }
    // Sound recovery files, and those missing or damaged.
    unsigned GetRecoveryCount() const;
    unsigned GetRecoveryLost() const;
    // The set's recovery files are numbers 1 .. GetGroupCount() * N
    // (GetRecoveryPath); what Scan found of each.
    unsigned GetRecoveryFileCount() const { return GetGroupCount() * m_count; }
    ChunkState GetRecoveryState(unsigned number) const;
    unsigned GetFilesPerGroup() const { return m_count; }
    unsigned GetGroupCount() const;
    // The lost chunks and the sound recovery files of a group.
    unsigned GetGroupLost(unsigned group) const;
    unsigned GetGroupRecovery(unsigned group) const;
    // Every group has no more lost chunks than sound recovery files.
    bool IsRepairable() const;
    // Whether the checksums of the chunks (read, or rebuilt by Rebuild or
    // WouldRebuild) add up to the whole file's. A chunk of another split of
    // a file of the same name and length passes its own checks and fails
    // only this one; the recovery files cannot tell which chunk it is (that
    // would take a code that locates errors, not one that fills known gaps),
    // so such a set does not rebuild.
    bool AddsUpToFile() const;
    // The lost chunks decoded, their data's checksums kept and nothing
    // written: whether a Rebuild would pass the whole file's check. False,
    // with a text, when a file could not be read.
    bool WouldRebuild();
    const char* GetStoredName() const { return m_first.name; }
    CStr GetChunkPath(unsigned index) const;
    CStr GetRecoveryPath(unsigned number) const { return GetRecoveryName(m_folderAndBase, number); }
    CStr GetRecoveryFileName(unsigned number) const { return GetRecoveryName(m_base, number); }
    CStr GetChunkFileName(unsigned index) const;
    // Rebuilds every lost chunk as the file of its name + `suffix`, in the
    // chunks' folder when `besideChunks`, else in the current one (a new
    // file: one that exists is replaced only when `suffix` is empty, which
    // --repair asks for), verified: a rebuilt later chunk by the checksum
    // of its data, chunk 0 by its data's and the whole set by the whole
    // file's (when it is joined, for chunk 0 alone); the rebuilt files take
    // their names only once that has passed, so a failed rebuild leaves the
    // set's files as they were. `firstChunkOnly`: chunk 0 alone (the
    // joiner, which rebuilds later chunks as the join goes). False, with a
    // text, on failure.
    bool Rebuild(bool besideChunks, const char* suffix, bool firstChunkOnly = false);
    const char* GetError() const { return m_error; }
    // Whether a lost chunk was rebuilt, and the file it was rebuilt as.
    bool IsRebuilt(unsigned index) const;
    CStr GetRebuiltPath(unsigned index) const;
    // Deletes the rebuilt files (the joiner's scratch copies).
    void RemoveRebuilt();
    // Writes every missing or damaged recovery file again, byte for byte
    // what the split wrote, from the set's chunks, which must all be sound
    // (after a Rebuild that passed): a stripe of every shard at a time, each
    // file as its name + kPartSuffix, which takes the name once complete;
    // a file that stands at a missing one's name is left as it is. False,
    // with a text, on failure.
    bool RebuildRecoveryFiles();
    // Whether RebuildRecoveryFiles wrote recovery file `number`.
    bool IsRecoveryRebuilt(unsigned number) const;

private:
    // Scratch files beside a rebuilt chunk: chunk 0's shard, and the chunk
    // while it is written.
    static constexpr char kShardSuffix[] = ".shard";
    static constexpr char kPartSuffix[] = ".part";
    static constexpr unsigned char kWritten = 2;
    // What is known of a recovery file, by number - 1 (m_recoveryFiles).
    enum RecoveryState : unsigned char { kFileMissing, kFileSound, kFileDamaged, kFileRebuilt };

    // The files a decode reads, closed on every way out.
    struct COpenFiles {
        FILE* files[kMaxCodeWord + kMaxRecoveryFiles];
        unsigned count = 0;
        ~COpenFiles()
        {
            for (unsigned n = 0; n < count; ++n)
                std::fclose(files[n]);
        }
    };

    // What the repair knows of a chunk.
    struct CChunkEntry {
        unsigned length;        // its data length, as read or rebuilt
        unsigned crc;           // the checksum of its data, read or rebuilt
        unsigned char state;    // ChunkState
        unsigned char rebuilt;  // 1: rebuilt as GetRebuiltPath, kWritten: as
                                // that + kPartSuffix, not checked yet
    };

    // `count` chunks, each sound, of no length, not rebuilt.
    void ResetChunks(unsigned count);
    static int64_t FileLength(FILE* file);
    static bool ReadAt(FILE* file, uint64_t offset, void* target, unsigned length);
    static bool CrcAt(FILE* file, uint64_t offset, uint64_t length, unsigned& crc);
    bool HasRecoveryFile(unsigned group, unsigned index) const;
    // Records what was found at recovery file `number`; the slots grow to
    // `to` (>= number) when they must.
    void SetRecoveryState(unsigned number, unsigned to, RecoveryState state);

    bool FindRecoveryFiles(unsigned from, unsigned to);
    bool CheckFirstChunk();
    // Chunk 0 as CheckFirstChunk has read and checked it: its stored name
    // and record, its data's length and checksum, its head's (the stub's)
    // length.
    void SetFirstChunk(const char* name, const CFileRecord& record, unsigned dataLength,
                       unsigned dataCrc, unsigned headLength);
    ChunkState CheckLaterChunk(unsigned index, unsigned expectedLength, unsigned& dataLength, bool last);
    // With chunk 0 lost (RepairFirstChunk.cpp; the stub, which runs from
    // chunk 0, leaves chunk 0 to dravikx --repair).
    bool ScanWithoutFirstChunk();
    unsigned GetGroupLostBeforeLayout();
    bool RecoverFirstShardHead();
    bool CheckAllChunks();
    bool OpenShard(unsigned group, unsigned shard, CShardSource& source, COpenFiles& files);
    bool DecodeGroup(unsigned group, uint64_t from, uint64_t to,
                     bool (*sink)(void* context, unsigned chunk, uint64_t at,
                                  const unsigned char* bytes, unsigned length),
                     void* context);
    bool RebuildGroup(unsigned group);
    bool RebuildGroupRecovery(unsigned group);
    // Where lost chunk `index`'s data lies in its shard (a later chunk's
    // length set from the layout).
    void GetDataRange(unsigned index, uint64_t& from, uint64_t& to);
    // Chunk 0 written as `written` from its shard, rebuilt (`decoded`) as
    // `path` + kShardSuffix, which it then deletes. The stub never rebuilds
    // chunk 0: its side of it is none.
    bool WriteFirstChunk(const char* path, const char* written, bool decoded);
    bool WriteFirstChunkFrom(const char* shardPath, const char* path);
    unsigned GroupSize() const { return GetGroupSize(m_count); }
    unsigned GroupChunks(unsigned group) const;
    void Fail(const char* text);

    CStr m_folderAndBase;
    CChunkSet m_chunks;       // opens the chunks beside chunk 0's place
    CStr m_base;              // the base name alone
    unsigned m_count;         // N
    unsigned m_chunkSize;
    unsigned m_fileCrc;
    unsigned m_firstGroupChunks; // k of group 0, from its recovery files
    unsigned char* m_recoveryFiles; // by number - 1: RecoveryState
    unsigned m_recoverySlots;       // the numbers m_recoveryFiles has room for
    CChunkEntry* m_chunkTable;
    unsigned m_chunkCount;
    bool m_firstSound;
    bool m_recordKnown; // chunk 0's record read from it, sound or not for its next name
    unsigned m_firstCrc;
    CFirstShard m_first;
    std::unique_ptr<CChunkSet> m_firstSet; // a sound chunk 0, read for its shard
    CSetLayout m_layout;
    bool m_rebuiltBesideChunks;
    bool m_firstChunkOnly = false;
    CStr m_rebuiltSuffix;
    CStr m_error;
};

// The folder and base name of a set from the path of any of its files:
// NAME.exe, NAME.<hex>, NAME.R<number>. Empty for another name.
CStr GetSetBase(const char* path);

// What is lost and whether the recovery files make up for it, in a line:
// "2 chunks missing; repairable with the 3 recovery files present", "1 chunk
// missing, 2 damaged; 3 recovery files would be needed, 2 present".
void DescribeLoss(const CSetRepair& repair, char* text, unsigned size);
