#include "ChunkSet.h"

#include "ExceptionBase.h"
#include "PathName.h"
#include "Platform.h"

#include <cstring>

const char kNoFileData[] = "Could not get file data.";
const char kBadName[] = "Invalid file name in the chunk set.";

CChunkSet::CChunkSet(const char* firstChunk)
    : m_firstChunk(firstChunk), m_archive(nullptr), m_fileName(), m_nextName(), m_record(),
      m_firstHeader()
{
    CPathParts parts = SplitPath(firstChunk);
    m_firstChunkName = parts.name;
    m_firstChunkName += parts.ext;
    parts.name = "";
    parts.ext = "";
    m_folder = MakePath(parts);
}

CChunkSet::~CChunkSet()
{
    delete m_archive;
}

const char* CChunkSet::ReadPayload()
{
    // A pipe would block the open, a device may never end.
    if (!PlatformIsRegularFile(m_firstChunk))
        return kNoFileData;
    delete m_archive;
    // Only the entries: the program in front of them is not needed, and a
    // large file without an archive is not read into memory.
    m_archive = new CAppendedArchive(m_firstChunk.Get(), kSkipHead);
    if (m_archive->GetEntryCount() < kChunkEntryCount || !ReadRecord() ||
        m_archive->GetEntryLength(kEntryChunkHeader) != kChunkHeaderSize ||
        !ReadName(kEntryFileName, m_fileName) || !ReadName(kEntryNextName, m_nextName))
        return kNoFileData;
    if (!IsPlainFileName(m_fileName) || !IsPlainFileName(m_nextName))
        return kBadName;
    unsigned char header[kChunkHeaderSize];
    m_archive->ReadEntry(header, kEntryChunkHeader);
    m_firstHeader.Decode(header);
    return nullptr;
}

// A name entry: at most kMaxName bytes, its last one the terminating NUL.
bool CChunkSet::ReadName(unsigned entry, char* name)
{
    unsigned length = m_archive->GetEntryLength(entry);
    if (length == 0 || length > kMaxName)
        return false;
    m_archive->ReadEntry(name, entry);
    return name[length - 1] == '\0';
}

// The file record, in either of its forms (ChunkFormat.h).
bool CChunkSet::ReadRecord()
{
    unsigned length = m_archive->GetEntryLength(kEntryFileRecord);
    if (length != kFileRecordSize && length != kLargeFileRecordSize)
        return false;
    unsigned char bytes[kLargeFileRecordSize];
    m_archive->ReadEntry(bytes, kEntryFileRecord);
    return m_record.Decode(bytes, length);
}

CStr CChunkSet::GetPath(const char* name) const
{
    CStr path(m_folder);
    path += name;
    return path;
}

CStr CChunkSet::GetChunkName(unsigned index) const
{
    if (index == 0)
        return m_firstChunkName;
    CStr name(m_nextName);
    for (unsigned i = 1; i < index && !name.IsEmpty(); ++i)
        name = NextChunkName(name);
    return name;
}

CStreamFile* CChunkSet::OpenChunk(const char* name, CStr& reason) const
{
    reason = "";
    struct COpen {
        CStr path;
        CStreamFile* chunk;
    } open = {GetPath(name), nullptr};
    if (!PlatformIsRegularFile(open.path))
        return nullptr;
    CStr error;
    if (!RunTrapped([](void* c) {
            COpen* open = static_cast<COpen*>(c);
            open->chunk = new CStreamFile(open->path, kStreamRead, kShareDenyNone);
        }, &open, error)) {
        reason = MessageWithoutSite(error);
        return nullptr;
    }
    return open.chunk;
}

CStreamFile* CChunkSet::OpenRecoveryFile(const char* name, CRecoveryHeader& header) const
{
    CStr reason;
    CStreamFile* file = OpenChunk(name, reason);
    unsigned char bytes[kMaxRecoveryHeader];
    const unsigned length = file ? file->GetLength() : 0;
    const unsigned want = length < sizeof bytes ? length : sizeof bytes;
    if (file && std::fread(bytes, 1, want, file->GetFile()) == want && header.Decode(bytes, want) &&
        length > header.GetSize())
        return file;
    delete file;
    return nullptr;
}

ChunkStart ReadChunkStart(CStreamFile& chunk, char (&nextName)[kMaxName], CChunkHeader& header)
{
    const unsigned length = chunk.GetLength();
    unsigned n = 0;
    for (;; ++n) {
        if (chunk.GetPosition() >= length)
            return kEndsInName;
        if (n == kMaxName)
            break;
        chunk.Serialize(static_cast<void*>(nextName + n), 1);
        if (nextName[n] == '\0')
            break;
    }
    if (n == kMaxName || !IsPlainFileName(nextName)) {
        nextName[0] = '\0';
        return kBadNextName;
    }
    if (length - chunk.GetPosition() < kChunkHeaderSize)
        return kEndsInHeader;
    header.Read(chunk);
    return kChunkStartRead;
}

CStr NextChunkName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot + 1) < 3 || std::strlen(dot + 1) > 8)
        return CStr();
    unsigned value = 0;
    for (const char* p = dot + 1; *p; ++p) {
        int digit = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
        if (digit < 0)
            return CStr();
        value = value * 16 + static_cast<unsigned>(digit);
    }
    char next[kMaxName + 16];
    PlatformFormat(next, sizeof next, "%.*s.%03X", static_cast<int>(dot - name), name, value + 1);
    return CStr(next);
}
