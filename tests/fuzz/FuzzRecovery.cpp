// The recovery file reader on arbitrary files: the header, the checksum
// check, the first shard's fields (taken from the shard bytes that follow
// the header) and the layout they give must hold together, and the repair's
// scan of a set that has only this file must end without a fault.
#include "FuzzTarget.h"
#include "ScratchFolder.h"

#include "ChunkSet.h"
#include "RecoveryFormat.h"
#include "Repair.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const fs::path& Folder()
{
    static const fs::path path = FuzzScratchFolder("recovery");
    return path;
}

void CheckHeader(const CRecoveryHeader& header, unsigned length)
{
    if (header.count < 1 || header.count > kMaxRecoveryFiles || header.index >= header.count ||
        header.chunks < 1 || header.chunks > GetGroupSize(header.count))
        FuzzFailure("a header out of its ranges was taken");
    if (header.baseLength != std::strlen(header.base) || !IsPlainFileName(header.base))
        FuzzFailure("a base name that is no plain name was taken");
    if (length <= header.GetSize())
        FuzzFailure("a file with no shard was taken");
}

// The first shard's fields from the bytes after the header.
void CheckFirstShard(const uint8_t* shard, size_t size)
{
    if (size < 4)
        return;
    CFirstShard first;
    if (!first.DecodeStubLength(shard, size))
        return;
    const size_t middle = first.GetMiddleOffset();
    if (middle > size)
        FuzzFailure("the stub reaches past the shard");
    const unsigned left = static_cast<unsigned>(size - middle < kMaxFirstShardMiddle ? size - middle
                                                                                       : kMaxFirstShardMiddle);
    if (!first.DecodeMiddle(shard + middle, left, size))
        return;
    if (first.GetDataOffset() + static_cast<uint64_t>(first.dataLength) > size)
        FuzzFailure("chunk 0's data reaches past the shard");
    unsigned char again[kMaxFirstShardMiddle];
    const unsigned length = first.EncodeMiddle(again);
    if (length > left || std::memcmp(again, shard + middle, length) != 0)
        FuzzFailure("the first shard's fields do not write back as read");
    // The layout they give, with a chunk size that leaves room: the chunks'
    // data lengths add up to the file.
    if (first.dataLength == 0 || first.record.size > (1ull << 40))
        return;
    CSetLayout layout = {first.record.size, first.dataLength + 64 + 40, first.dataLength, 8};
    const unsigned count = layout.GetChunkCount();
    if (count > 4096)
        return;
    uint64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (layout.GetOffset(i) != total)
            FuzzFailure("a chunk's offset is not the sum of those before it");
        total += layout.GetDataLength(i);
    }
    if (total != layout.fileSize)
        FuzzFailure("the chunks do not add up to the file");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path path = Folder() / "set.R01";
    WriteBytes(path, data, size);
    CRecoveryHeader header;
    const CChunkSet set((Folder() / "set.exe").c_str());
    if (CStreamFile* file = set.OpenRecoveryFile("set.R01", header)) {
        const unsigned length = file->GetLength();
        IsRecoveryFileSound(file->GetFile(), header, length);
        delete file;
        if (length != size)
            FuzzFailure("the length read is not the file's");
        CheckHeader(header, length);
    }
    if (header.Decode(data, size < kMaxRecoveryHeader ? static_cast<unsigned>(size) : kMaxRecoveryHeader))
        CheckFirstShard(data + header.GetSize(), size - header.GetSize());
    else
        CheckFirstShard(data, size);
    CSetRepair repair((Folder() / "set").c_str());
    if (repair.Scan() && repair.GetChunkCount() > 0)
        repair.IsRepairable();
    return 0;
}
