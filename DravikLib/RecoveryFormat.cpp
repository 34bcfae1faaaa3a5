#include "RecoveryFormat.h"

#include "Crc32.h"
#include "Platform.h"

#include <cstring>

void CRecoveryHeader::Encode(unsigned char* bytes) const
{
    bytes[0] = kRecoveryMagic[0];
    bytes[1] = kRecoveryMagic[1];
    bytes[2] = static_cast<unsigned char>((count - 1) << 4 | index);
    bytes[3] = static_cast<unsigned char>(chunks);
    PutU32(bytes + 4, group);
    PutU32(bytes + 8, fileCrc);
    bytes[12] = static_cast<unsigned char>(baseLength);
    std::memcpy(bytes + 13, base, baseLength);
    PutU32(bytes + 13 + baseLength, selfCrc);
}

bool CRecoveryHeader::Decode(const unsigned char* bytes, unsigned length)
{
    if (length < kRecoveryFixedSize || bytes[0] != kRecoveryMagic[0] ||
        bytes[1] != kRecoveryMagic[1])
        return false;
    count = (bytes[2] >> 4) + 1;
    index = bytes[2] & 15;
    chunks = bytes[3];
    group = GetU32(bytes + 4);
    fileCrc = GetU32(bytes + 8);
    baseLength = bytes[12];
    if (index >= count || chunks == 0 || chunks > GetGroupSize(count) || baseLength == 0 ||
        length < kRecoveryFixedSize + baseLength)
        return false;
    // The group's chunks must have numbers: k of them from g * G on.
    if (group > (0xFFFFFFFFu - chunks) / GetGroupSize(count))
        return false;
    std::memcpy(base, bytes + 13, baseLength);
    base[baseLength] = '\0';
    if (std::strlen(base) != baseLength || !IsPlainFileName(base))
        return false;
    selfCrc = GetU32(bytes + 13 + baseLength);
    return true;
}

bool CRecoveryHeader::Matches(const unsigned char* bytes, const char* name)
{
    if (bytes[0] != kRecoveryMagic[0] || bytes[1] != kRecoveryMagic[1] ||
        bytes[2] != ((count - 1) << 4 | index) || GetU32(bytes + 4) != group ||
        GetU32(bytes + 8) != fileCrc || bytes[12] != baseLength ||
        std::memcmp(bytes + 13, name, baseLength) != 0)
        return false;
    chunks = bytes[3];
    selfCrc = GetU32(bytes + 13 + baseLength);
    return true;
}

CStr GetRecoveryName(const char* folderAndBase, unsigned number)
{
    return GetRecoveryName(folderAndBase, static_cast<unsigned>(std::strlen(folderAndBase)), number);
}

CStr GetRecoveryName(const char* folderAndBase, unsigned length, unsigned number)
{
    CStr name;
    PlatformFormat(name.PrepareBuffer(length + 16), length + 17, "%.*s.R%02u", static_cast<int>(length),
                   folderAndBase, number);
    return name;
}

unsigned CFirstShard::GetDataOffset() const
{
    return GetMiddleOffset() + 4 + static_cast<unsigned>(std::strlen(name)) + 1 + 4 +
           GetRecordLength() + 4;
}

unsigned CFirstShard::EncodeMiddle(unsigned char* bytes) const
{
    const unsigned nameLength = static_cast<unsigned>(std::strlen(name)) + 1;
    const unsigned length = GetRecordLength();
    unsigned at = 0;
    PutU32(bytes + at, nameLength);
    std::memcpy(bytes + at + 4, name, nameLength);
    at += 4 + nameLength;
    PutU32(bytes + at, length);
    record.Encode(bytes + at + 4, length);
    at += 4 + length;
    PutU32(bytes + at, dataLength);
    return at + 4;
}

bool CFirstShard::DecodeStubLength(const unsigned char* bytes, uint64_t shardLength)
{
    stubLength = GetU32(bytes);
    return shardLength >= 4 && stubLength <= shardLength - 4;
}

bool CFirstShard::DecodeMiddle(const unsigned char* bytes, unsigned length, uint64_t shardLength)
{
    if (length < 4)
        return false;
    const unsigned nameLength = GetU32(bytes);
    if (nameLength == 0 || nameLength > kMaxName || length - 4 < nameLength + 4)
        return false;
    std::memcpy(name, bytes + 4, nameLength);
    // One NUL, the last byte: the name writes back as it was read.
    if (std::strlen(name) != nameLength - 1 || !IsPlainFileName(name))
        return false;
    unsigned at = 4 + nameLength;
    recordLength = GetU32(bytes + at);
    if ((recordLength != kFileRecordSize && recordLength != kLargeFileRecordSize) ||
        length - at - 4 < recordLength + 4 || !record.Decode(bytes + at + 4, recordLength))
        return false;
    at += 4 + recordLength;
    dataLength = GetU32(bytes + at);
    if (dataLength > record.size)
        return false;
    return GetDataOffset() <= shardLength && dataLength <= shardLength - GetDataOffset();
}

namespace {

// a / b rounded up, by shifts: the 32-bit stub takes no 64-bit division
// from libgcc for this one use.
uint64_t DivideRoundingUp(uint64_t a, unsigned b)
{
    uint64_t quotient = 0, rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | ((a >> bit) & 1);
        if (rest >= b) {
            rest -= b;
            quotient |= 1ull << bit;
        }
    }
    return quotient + (rest != 0);
}

// Characters of "%03X" of `value`.
unsigned HexDigits(unsigned value)
{
    unsigned digits = 3;
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

} // namespace

// Chunk i stores chunk i + 1's name, base.<i as %03X>.
unsigned CSetLayout::GetRoom(unsigned index) const
{
    return chunkSize - GetChunkOverhead(baseLength + 1 + HexDigits(index));
}

// Chunks whose next names have the same number of digits have the same room:
// a few runs, whatever the count.
uint64_t CSetLayout::GetOffset(unsigned index) const
{
    if (index == 0)
        return 0;
    uint64_t offset = firstData;
    unsigned at = 1;
    while (at < index) {
        const unsigned digits = HexDigits(at);
        const uint64_t runEnd = digits >= 8 ? 0x100000000ull : 1ull << (4 * digits);
        const uint64_t end = runEnd < index ? runEnd : index;
        offset += (end - at) * GetRoom(at);
        at = static_cast<unsigned>(end);
    }
    return offset < fileSize ? offset : fileSize;
}

unsigned CSetLayout::GetDataLength(unsigned index) const
{
    const uint64_t offset = GetOffset(index);
    const uint64_t left = fileSize - offset;
    const unsigned room = index == 0 ? firstData : GetRoom(index);
    return left < room ? static_cast<unsigned>(left) : room;
}

unsigned CSetLayout::GetChunkCount() const
{
    if (fileSize <= firstData)
        return 1;
    // The chunks after the first, run by run.
    uint64_t left = fileSize - firstData;
    unsigned count = 1;
    for (;;) {
        const unsigned digits = HexDigits(count);
        const uint64_t runEnd = digits >= 8 ? 0x100000000ull : 1ull << (4 * digits);
        const unsigned room = GetRoom(count);
        const uint64_t run = runEnd - count;
        if (left <= run * room)
            return count + static_cast<unsigned>(DivideRoundingUp(left, room));
        left -= run * room;
        count = static_cast<unsigned>(runEnd);
    }
}

bool IsRecoveryFileSound(FILE* file, const CRecoveryHeader& header, unsigned length)
{
    unsigned crc = 0;
    return UpdateCrcAt(file, 0, header.GetSize() - 4, crc) &&
           UpdateCrcAt(file, header.GetSize(), length - header.GetSize(), crc) && crc == header.selfCrc;
}
