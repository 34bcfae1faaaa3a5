// The one reader of a chunk set's bytes: the first chunk's payload, the
// start of every later chunk (its successor's name and its header), the
// names the splitter gives the chunks, and where they are looked for. The
// joiner, the set checker and the fuzz target read a set only through it,
// so what a hostile set can make a joiner do is decided here, and the rule
// every stored name must pass is ChunkFormat.h's IsPlainFileName.
#pragma once

#include "AppendedArchive.h"
#include "ChunkFormat.h"
#include "RecoveryFormat.h"
#include "StreamFile.h"
#include "Str.h"

// A first chunk that holds no set: no archive, an entry missing or of
// another size than the format gives it.
extern const char kNoFileData[];
// A stored name that is no plain file name (a folder, a drive, a control
// character): it could lead a joiner out of its folders.
extern const char kBadName[];

class CChunkSet {
public:
    // `firstChunk`: path of the first chunk; the later ones are looked for
    // in its folder.
    explicit CChunkSet(const char* firstChunk);
    CChunkSet(const CChunkSet&) = delete;
    CChunkSet& operator=(const CChunkSet&) = delete;
    ~CChunkSet();

    // Reads the first chunk's payload and checks it whole before anything
    // is written: five entries of the sizes the format gives them, names
    // that are plain file names. Null when it holds a set; otherwise the
    // text that says why not (kNoFileData or kBadName).
    const char* ReadPayload();

    // After ReadPayload: what the payload stores.
    const char* GetFileName() const { return m_fileName; }
    const char* GetNextName() const { return m_nextName; } // chunk 1's file name
    const CFileRecord& GetRecord() const { return m_record; }
    const CChunkHeader& GetFirstHeader() const { return m_firstHeader; }
    // Chunk 0's data is the archive's entry kEntryData.
    CAppendedArchive& GetArchive() { return *m_archive; }

    const char* GetFirstChunk() const { return m_firstChunk; }
    // The first chunk's file name, without its folder.
    const char* GetFirstChunkName() const { return m_firstChunkName; }
    // The path of chunk file `name`: beside the first chunk.
    CStr GetPath(const char* name) const;
    // The file name of chunk `index` as the splitter names it: the first
    // chunk's for 0, the stored one for 1, then counted on from it
    // (NextChunkName); empty where the stored name follows no such rule.
    CStr GetChunkName(unsigned index) const;
    // Opens chunk file `name` (beside the first chunk) for reading. Null
    // when it cannot be read; `reason` then holds the system's reason, or
    // is empty when the file is missing or is no regular file (a pipe would
    // block the open, a device may never end).
    CStreamFile* OpenChunk(const char* name, CStr& reason) const;
    // Opens recovery file `name` (beside the first chunk, as a chunk) and
    // reads its header: null when it cannot be read, holds no sound header
    // or nothing after it. Its checksum is IsRecoveryFileSound's to check.
    CStreamFile* OpenRecoveryFile(const char* name, CRecoveryHeader& header) const;

private:
    bool ReadName(unsigned entry, char* name);
    bool ReadRecord();

    CStr m_firstChunk;
    CStr m_firstChunkName;
    CStr m_folder; // drive and folder of the first chunk, with its separator
    CAppendedArchive* m_archive;
    char m_fileName[kMaxName];
    char m_nextName[kMaxName];
    CFileRecord m_record;
    CChunkHeader m_firstHeader;
};

// How the start of a later chunk reads.
enum ChunkStart {
    kChunkStartRead, // `nextName` and `header` hold what the chunk stores
    kEndsInName,     // the file ends inside the stored name
    kBadNextName,    // the stored name is no plain file name, or too long
    kEndsInHeader,   // the file ends inside the header
};
// Reads the next chunk's name and this chunk's header from the start of a
// later chunk, never past kMaxName bytes of name. A read the file fails
// under (it shrank meanwhile) raises the stream's error.
ChunkStart ReadChunkStart(CStreamFile& chunk, char (&nextName)[kMaxName], CChunkHeader& header);

// The name the splitter gives the chunk after `name`: its hexadecimal
// extension plus one ("big.009" -> "big.00A", "big.FFF" -> "big.1000").
// Empty when `name` has no such extension. It stands in for the name a
// missing or damaged chunk would have told.
CStr NextChunkName(const char* name);
