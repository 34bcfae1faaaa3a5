// The chunk joiner: rebuilds the split file from a chunk set, one step at a
// time, so that a window stays responsive between steps. It reads the
// payload behind the first chunk, writes the file in the current folder
// under a partial name (see GetPartialName), checks every chunk (sequence
// number, and the checksum of its data read back from the disk) and the
// whole file, and only then gives the file its stored name. A failed run
// leaves what it wrote under the partial name: a file already bearing the
// stored name is never touched by a set that does not rebuild.
#pragma once

#include "ChunkFormat.h"
#include "ChunkSet.h"
#include "OutputFile.h"
#include "JoinRepair.h"
#include "Repair.h"
#include "StreamFile.h"
#include "Str.h"

#include <cstdint>

// Whether the join rebuilds a lost chunk 0 (TryRepair). The Windows stub's
// joiner (the one built without C++ exceptions) runs from its own chunk 0
// and leaves it to dravikx --repair: none of that code is linked into it.
#if defined(__cpp_exceptions)
constexpr bool kRebuildsFirstChunk = true;
#else
constexpr bool kRebuildsFirstChunk = false;
#endif

// One step copies at most this many bytes: the stub's window repaints and
// its progress bar moves between steps.
constexpr unsigned kJoinStepBytes = 65536;
// The Linux joiner has no window to keep alive: it copies in larger steps.
constexpr unsigned kLargeJoinStepBytes = 4u << 20;

class CJoiner {
public:
    // `firstChunk`: path of the first chunk, the running program on Windows.
    CJoiner(IJoinerDisplay& display, const char* firstChunk, unsigned stepBytes = kJoinStepBytes,
            RepeatedPartial repeated = kKeepEveryPartial);
    CJoiner(const CJoiner&) = delete;
    CJoiner& operator=(const CJoiner&) = delete;
    ~CJoiner();

    // Runs the next step; false when the run has failed (its boxes shown).
    bool RunStep();
    // True once the file is rebuilt, checked and reported.
    bool IsDone() const { return m_step >= kStepDone; }
    // The file that holds the bytes written so far while it is not yet in
    // place: after a failed run, what it left; empty when it left nothing.
    const char* GetPartialName() const;

private:
    // The steps of a run, in their order: RunStep runs the one m_step names.
    enum Step : unsigned {
        kStepOpenPayload,
        kStepPrepareOutput,
        kStepCopyOwnData,   // repeated over the first chunk's data
        kStepCopyChunkFile, // repeated over every later chunk's data
        kStepOpenChunk,     // the next chunk, after one that was lost
        kStepRebuildGroup,  // repeated: a group's lost chunks, rebuilt
        kStepCheckWholeFile,
        kStepReportSuccess,
        kStepDone,
    };

    bool RunStepTrapped();
    bool RunStepUntrapped();
    bool OpenPayload();
    bool PrepareOutput();
    bool CopyOwnData();
    bool CopyChunkFile();
    bool CheckWholeFile();
    bool ReportSuccess();
    bool TryRepair();
    void RestartJoin();
    bool SkipLostChunk(bool missing);
    void GoOn();
    bool RebuildGroup();
    bool FinishChunk();
    bool VerifyChunk();
    void ReadBack(uint64_t from, unsigned count);
    bool OpenNextChunk();
    bool ReadStart(const char* path);
    void NextRange();
    void ShowProgress();
    uint64_t TotalSize() const { return m_set->GetRecord().size; }
    void Error(const char* format, const char* text = nullptr);
    void ErrorNumber(const char* format, unsigned number);

    IJoinerDisplay& m_display;
    CChunkSet* m_set; // a new one when the join starts again over a rebuilt chunk 0
    RepeatedPartial m_repeated;
    COutputFile* m_output; // from the output step on
    CStr m_chunkName;      // the file of the chunk being copied
    char m_nextName[kMaxName];
    Step m_step;
    CStreamFile* m_chunk;
    uint64_t m_remaining; // bytes of the file not yet written
    CChunkHeader m_header;
    unsigned m_chunkIndex;
    unsigned m_copyFrom, m_copyTo;
    unsigned m_stepBytes;
    // Checksums of the bytes read back from the output: the current chunk's
    // so far (m_chunkRead bytes), and the whole file's up to the end of the
    // previous chunk.
    unsigned m_chunkCrc;
    unsigned m_chunkRead;
    unsigned m_writtenCrc;
    // The repair from recovery files: of later chunks as the join goes
    // (JoinRepair.h); of chunk 0 by the Linux joiner, tried once when it
    // fails: it is rebuilt beside the chunks and the join starts again from
    // it.
    CJoinRepair m_rebuild;
    CSetRepair* m_repair;
    bool m_repairTried;
    bool m_movedOn; // the step's fault was repaired: the join goes on at m_step
};
