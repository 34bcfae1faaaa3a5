// The recovery file format, in one unit that the writer (dravik -r=N) and
// the repair (both joiners) include; docs/format.md gives it byte by byte.
//
// A set's chunks are cut into groups of consecutive chunks, G = 256 - N
// each (the last one may be smaller), and every group has N recovery files:
// the recovery shards of a Reed-Solomon code (ReedSolomon.h) whose data
// shards are the group's chunks. Any N files of a group, chunks or recovery
// files, may be lost or damaged: the others rebuild them.
//
// Data shard of chunk i >= 1: its data bytes. Data shard of chunk 0 (the
// first shard): what chunk 0 is rebuilt from (CFirstShard). Every shard is
// zero-padded to the shard length S = chunk size - 17 - b, where b is the
// length of the chunks' base name ("BigFile" of BigFile.000): the room a
// chunk with the shortest next name has for data, so no shard is longer.
//
// A recovery file is a header of 17 + b bytes and its S bytes of recovery
// shard: exactly one chunk size long, so it fits the chunks' medium. The
// header is that small because it must be: N recovery files of a code that
// loses nothing (Reed-Solomon is one) hold N shard lengths of parity, and a
// later chunk has only 17 + b bytes besides its data. What else a repair
// needs is in the first shard, which it has from chunk 0 or rebuilds.
#pragma once

#include "ChunkFormat.h"
#include "ReedSolomon.h"
#include "Str.h"

#include <cstdint>
#include <cstdio>

// The most recovery files per group that -r takes.
constexpr unsigned kMaxRecoveryFiles = 16;
constexpr unsigned char kRecoveryMagic[2] = {'D', 'R'};
// The header without the base name.
constexpr unsigned kRecoveryFixedSize = 17;
constexpr unsigned kMaxRecoveryHeader = kRecoveryFixedSize + kMaxFileNameLength;
// Recovery shards are computed and rebuilt this many bytes of every shard
// at a time: memory stays (k + N) stripes whatever the chunk size.
constexpr unsigned kRecoveryStripe = 65536;

// Chunks per group for `count` recovery files per group.
inline unsigned GetGroupSize(unsigned count)
{
    return kMaxCodeWord - count;
}

// Shard length of a set with this chunk size and base name length.
inline unsigned GetShardLength(unsigned chunkSize, unsigned baseLength)
{
    return chunkSize - kRecoveryFixedSize - baseLength;
}

// Header, byte by byte (u32 little-endian):
//   0   2   magic "DR"
//   2   1   (N - 1) << 4 | j: N recovery files per group, this is number j
//   3   1   k, the chunks of this group (1 .. 256 - N)
//   4   4   g, the group: its chunks are g * (256 - N) .. + k - 1
//   8   4   the whole file's CRC-32, which ties the file to its set
//   12  1   b, the base name's length (1 .. 255)
//   13  b   the base name, no NUL: chunk i is base.exe or base.<i-1 %03X>
//   13+b 4  CRC-32 of the header's bytes before it and of the shard
struct CRecoveryHeader {
    unsigned count;   // N
    unsigned index;   // j
    unsigned chunks;  // k
    unsigned group;   // g
    unsigned fileCrc;
    unsigned selfCrc;
    unsigned baseLength;
    char base[kMaxName];

    unsigned GetSize() const { return kRecoveryFixedSize + baseLength; }
    unsigned GetFirstChunk() const { return group * GetGroupSize(count); }
    // Writes GetSize() bytes.
    void Encode(unsigned char* bytes) const;
    // From the first `length` bytes of a file; false when they hold no
    // sound header (its checksum is checked with the shard, elsewhere).
    bool Decode(const unsigned char* bytes, unsigned length);
    // Whether GetSize() `bytes` are this header as the splitter writes it,
    // with base name `name` (its first baseLength characters): N, j, g and
    // the whole file's CRC compared, k and the checksum then read.
    bool Matches(const unsigned char* bytes, const char* name);
};

// Recovery file number r = g * N + j + 1 is <base>.R<r as %02u>: R01, R02,
// ... "R" is no hexadecimal digit, so no chunk ever has that name.
CStr GetRecoveryName(const char* folderAndBase, unsigned number);
// The same from the first `length` characters of `folderAndBase`.
CStr GetRecoveryName(const char* folderAndBase, unsigned length, unsigned number);

// The first shard, byte by byte (u32 little-endian), then zeros:
//   0     4   P, the stub's length; P bytes, the stub
//   4+P   4   n, the stored name's length with its NUL; n bytes, the name
//   8+P+n 4   r, the file record's length (8 or 16); r bytes, the record
//   12+P+n+r 4 D, chunk 0's data length; D bytes, chunk 0's data
// Chunk 1's name, chunk 0's header and its archive's bookkeeping follow
// from these by the rules of ChunkFormat.h.
struct CFirstShard {
    unsigned stubLength;
    char name[kMaxName];
    CFileRecord record;
    unsigned dataLength;
    // The record's length as chunk 0 stores it: a set split from standard
    // input stores the large form whatever its size. 0 stands for the
    // form of the record's size.
    unsigned recordLength = 0;

    unsigned GetRecordLength() const { return recordLength ? recordLength : record.GetStoredSize(); }

    // Where the stub, the bytes after it (the middle) and chunk 0's data
    // begin.
    unsigned GetStubOffset() const { return 4; }
    unsigned GetMiddleOffset() const { return 4 + stubLength; }
    unsigned GetDataOffset() const;
    // Writes the middle, up to kMaxFirstShardMiddle bytes; returns its length.
    unsigned EncodeMiddle(unsigned char* bytes) const;
    // From the shard's first 4 bytes, then from the `length` bytes at
    // GetMiddleOffset() (fewer where the shard ends): false when they are
    // no first shard of `shardLength` bytes.
    bool DecodeStubLength(const unsigned char* bytes, uint64_t shardLength);
    bool DecodeMiddle(const unsigned char* bytes, unsigned length, uint64_t shardLength);
};
// A first shard that claims a longer stub is no shard of ours: the stubs
// are under 64 KiB.
constexpr unsigned kMaxStubLength = 16u << 20;
constexpr unsigned kMaxFirstShardMiddle = 4 + kMaxName + 4 + kLargeFileRecordSize + 4;

// Where chunk i's data lies in the file, by the split's rules: chunk 0
// holds firstData bytes, every later chunk what the chunk size leaves
// beside its next name, its NUL and its header, the last one the rest.
struct CSetLayout {
    uint64_t fileSize;
    unsigned chunkSize;
    unsigned firstData;
    unsigned baseLength;

    unsigned GetChunkCount() const;
    uint64_t GetOffset(unsigned index) const;
    unsigned GetDataLength(unsigned index) const;
    // The room of chunk i >= 1 when it is not the last.
    unsigned GetRoom(unsigned index) const;
};

// Whether the checksum of an open recovery file, `length` bytes long (its
// header read into `header`), is the one its header holds: the whole file
// is read. (The joiners open recovery files as chunks: ChunkSet.h.)
bool IsRecoveryFileSound(FILE* file, const CRecoveryHeader& header, unsigned length);
