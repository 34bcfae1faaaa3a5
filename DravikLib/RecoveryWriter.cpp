#include "RecoveryWriter.h"

#include "Crc32.h"
#include "Platform.h"
#include "RecoveryFormat.h"
#include "ReedSolomon.h"
#include "StreamFile.h"
#include "StreamMemory.h"

#include <cerrno>
#include <cstring>

namespace {

// The open recovery files of a group, closed on every way out.
struct COpenFiles {
    std::vector<FILE*> files;
    explicit COpenFiles(unsigned count) : files(count, nullptr) {}
    ~COpenFiles()
    {
        for (FILE* file : files)
            if (file)
                std::fclose(file);
    }
};

} // namespace

std::vector<unsigned char> GetFirstShardHead(CSplitter& splitter, const CSetDescription& set)
{
    CStreamMemory stub;
    splitter.CopyEntry(stub, kEntryStub);
    CFirstShard first;
    first.stubLength = stub.GetLength();
    std::strcpy(first.name, set.inputName);
    first.record = set.record;
    first.recordLength = set.recordLength;
    first.dataLength = set.firstDataLength;
    std::vector<unsigned char> head(4 + first.stubLength + kMaxFirstShardMiddle);
    PutU32(head.data(), first.stubLength);
    std::memcpy(head.data() + 4, stub.GetBuffer(), first.stubLength);
    unsigned middle = first.EncodeMiddle(head.data() + first.GetMiddleOffset());
    head.resize(first.GetMiddleOffset() + middle);
    return head;
}

// The first shard's head is small: kept in memory.
CRecoveryWriter::CRecoveryWriter(CSplitter& splitter, unsigned count)
    : m_set(splitter.Describe()), m_count(count), m_fileCount(0),
      m_base(GetFileName(m_set.folderAndBase)), m_firstHead(GetFirstShardHead(splitter, m_set))
{
}

void CRecoveryWriter::Write(ISplitterListener& listener)
{
    if (m_set.chunkCount == 0)
        return;
    CFileHandle input(m_set.inputPath, "rb");
    if (!input)
        DRAVIK_THROW(CSplitterException, CSplitterException::errReadInput);
    const unsigned groupSize = GetGroupSize(m_count);
    for (unsigned group = 0; group * static_cast<uint64_t>(groupSize) < m_set.chunkCount; ++group)
        WriteGroup(input, group, listener);
    input.Close();
}

// Bytes [from, from + length) of chunk's data shard, zeros past its end.
void CRecoveryWriter::ReadShard(FILE* input, unsigned chunk, unsigned from, unsigned length,
                                unsigned char* target)
{
    std::memset(target, 0, length);
    uint64_t offset = 0, dataLength = 0;
    if (chunk == 0) {
        const unsigned head = static_cast<unsigned>(m_firstHead.size());
        if (from < head) {
            const unsigned take = head - from < length ? head - from : length;
            std::memcpy(target, m_firstHead.data() + from, take);
            target += take;
            length -= take;
            from += take;
        }
        from -= head;
        dataLength = m_set.firstDataLength;
    } else {
        CSetLayout layout = {m_set.record.size, m_set.chunkSize, m_set.firstDataLength,
                             m_base.Length()};
        offset = layout.GetOffset(chunk);
        dataLength = layout.GetDataLength(chunk);
    }
    if (length == 0 || from >= dataLength)
        return;
    const unsigned take = dataLength - from < length ? static_cast<unsigned>(dataLength - from) : length;
    errno = 0;
    if (PlatformSeek(input, static_cast<int64_t>(offset + from), SEEK_SET) != 0 ||
        std::fread(target, 1, take, input) != take)
        DRAVIK_THROW(CStreamException, ReadErrorText(input, errno));
}

// One group: its N recovery files written side by side, stripe by stripe.
void CRecoveryWriter::WriteGroup(FILE* input, unsigned group, ISplitterListener& listener)
{
    const unsigned groupSize = GetGroupSize(m_count);
    const unsigned first = group * groupSize;
    const unsigned k = m_set.chunkCount - first < groupSize ? m_set.chunkCount - first : groupSize;
    const unsigned shardLength = GetShardLength(m_set.chunkSize, m_base.Length());
    std::vector<unsigned char> matrix(m_count * k);
    BuildEncodeMatrix(k, m_count, matrix.data());

    CRecoveryHeader header = {};
    header.count = m_count;
    header.chunks = k;
    header.group = group;
    header.fileCrc = m_set.record.crc;
    header.baseLength = m_base.Length();
    std::memcpy(header.base, m_base.Get(), header.baseLength);
    unsigned char headerBytes[kMaxRecoveryHeader];

    std::vector<CStr> paths(m_count);
    COpenFiles open(m_count);
    std::vector<FILE*>& files = open.files;
    std::vector<unsigned> crcs(m_count);
    for (unsigned j = 0; j < m_count; ++j) {
        paths[j] = GetRecoveryName(m_set.folderAndBase, group * m_count + j + 1);
        if (FileExists(paths[j]) && !listener.OnFileExists(paths[j]))
            DRAVIK_THROW(CSplitterException, CSplitterException::errAborted);
        files[j] = std::fopen(paths[j], "wb");
        if (!files[j])
            DRAVIK_THROW(CStreamException, "Could not create a recovery file");
        header.index = j;
        header.Encode(headerBytes);
        // The checksum, at the header's end, is written when the shard is.
        crcs[j] = UpdateCrc32(headerBytes, header.GetSize() - 4, 0);
        if (std::fwrite(headerBytes, 1, header.GetSize(), files[j]) != header.GetSize())
            DRAVIK_THROW(CStreamException, "Error writing a recovery file");
    }

    std::vector<unsigned char> buffers(static_cast<size_t>(k + m_count) * kRecoveryStripe);
    std::vector<const unsigned char*> in(k);
    std::vector<unsigned char*> out(m_count);
    for (unsigned j = 0; j < k; ++j)
        in[j] = buffers.data() + static_cast<size_t>(j) * kRecoveryStripe;
    for (unsigned r = 0; r < m_count; ++r)
        out[r] = buffers.data() + static_cast<size_t>(k + r) * kRecoveryStripe;
    for (unsigned from = 0; from < shardLength;) {
        const unsigned length = shardLength - from < kRecoveryStripe ? shardLength - from : kRecoveryStripe;
        // Each chunk's stripe is read into its buffer: a view mapped for
        // every chunk and stripe cost more to map and unmap than the copy
        // it saves, and the views' pages came on top of the buffers.
        for (unsigned j = 0; j < k; ++j)
            ReadShard(input, first + j, from, length, const_cast<unsigned char*>(in[j]));
        ApplyMatrix(matrix.data(), m_count, k, in.data(), out.data(), length);
        for (unsigned r = 0; r < m_count; ++r) {
            crcs[r] = UpdateCrc32(out[r], length, crcs[r]);
            if (std::fwrite(out[r], 1, length, files[r]) != length)
                DRAVIK_THROW(CStreamException, "Error writing a recovery file");
        }
        from += length;
    }
    for (unsigned j = 0; j < m_count; ++j) {
        header.index = j;
        header.selfCrc = crcs[j];
        header.Encode(headerBytes);
        if (PlatformSeek(files[j], 0, SEEK_SET) != 0 ||
            std::fwrite(headerBytes, 1, header.GetSize(), files[j]) != header.GetSize())
            DRAVIK_THROW(CStreamException, "Error writing a recovery file");
        FILE* file = files[j];
        files[j] = nullptr;
        if (std::fclose(file) != 0)
            DRAVIK_THROW(CStreamException, "Error writing a recovery file");
        ++m_fileCount;
    }
}
