#include "SetChecker.h"

#include "Crc32.h"
#include "ExceptionBase.h"
#include "Platform.h"
#include "StreamFile.h"

#include <cstring>

namespace {

// Chunk data is read in blocks of this size.
constexpr unsigned kReadBlock = 1u << 20;
// Sixteen million chunks, 23 TB of 1.44 MB chunks: a walk that gets this far
// follows no set. (Sets of 4 GiB and more easily pass 65536 chunks.)
constexpr unsigned kMaxChunks = 1u << 24;
// A walk past this many missing chunks in a row ends: a first chunk whose
// record promises far more than the set holds would name millions.
constexpr unsigned kMaxMissingRun = 1024;

// A target stream that keeps nothing but the checksum of what is written.
class CCrcSink : public IAbStream {
public:
    void Serialize(const void* data, unsigned length) override
    {
        m_crc = UpdateCrc32(data, length, m_crc);
        m_length += length;
    }
    void Serialize(void* data, unsigned length) override
    {
        Serialize(static_cast<const void*>(data), length);
    }
    bool IsReading() const override { return false; }
    void Seek(unsigned) override { DRAVIK_THROW(CStreamException, "Unsupported function"); }
    void SeekToBegin() override { Seek(0); }
    void SeekToEnd() override { Seek(0); }
    unsigned GetPosition() const override { return m_length; }
    unsigned GetLength() const override { return m_length; }
    char* GetBuffer() override { DRAVIK_THROW(CStreamException, "Unsupported function"); }
    unsigned GetCrc() const { return m_crc; }

private:
    unsigned m_crc = 0;
    unsigned m_length = 0;
};

// The name of the chunk after lost chunk `index`, from `name`, chunk 1's:
// chunk i is named with i - 1 in hexadecimal, so the next one with `index`
// ("big.000" and chunk 2 lost: "big.002"). Empty for a name without an
// extension.
CStr NameAfterLost(const char* name, unsigned index)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return CStr();
    char next[kMaxName + 16];
    PlatformFormat(next, sizeof next, "%.*s.%03X", static_cast<int>(dot - name), name, index);
    return CStr(next);
}

} // namespace

struct CSetChecker::CChunkResult {
    enum State { kOk, kMissing, kWrongIndex, kTooLong, kCutShort, kBadCrc, kBadName, kUnreadable };
    unsigned index = 0;
    State state = kOk;
    unsigned length = 0;   // data bytes the header declares
    unsigned found = 0;    // the index a chunk of the wrong sequence holds
    unsigned present = 0;  // data bytes a chunk cut short still holds
    unsigned crc = 0;      // of its data, when it is whole
    CStr reason;           // why an unreadable chunk could not be read
    CStr next;             // the next chunk's name it stores
};

CSetChecker::CSetChecker(const char* firstChunk, FILE* out, FILE* errors)
    : m_set(firstChunk), m_out(out), m_errors(errors), m_chunk(nullptr),
      m_block(new unsigned char[kReadBlock])
{
}

CSetChecker::~CSetChecker()
{
    delete[] m_block;
    delete m_chunk;
}

// The payload checked as the joiner checks it before it writes anything.
bool CSetChecker::Open()
{
    if (const char* problem = m_set.ReadPayload()) {
        std::fprintf(m_errors, "%s\n", problem);
        return false;
    }
    return true;
}

void CSetChecker::List()
{
    const CFileRecord& record = m_set.GetRecord();
    std::fprintf(m_out, "File: %s\nSize: %llu bytes\nCRC-32: %08X\n", m_set.GetFileName(),
                 static_cast<unsigned long long>(record.size), record.crc);
}

bool CSetChecker::Check()
{
    const uint64_t total = m_set.GetRecord().size;
    CChunkResult result;
    CheckFirstChunk(result);
    Report(m_set.GetFirstChunkName(), result);
    unsigned bad = result.state == CChunkResult::kOk ? 0 : 1, count = 1;
    unsigned wholeCrc = result.crc;
    uint64_t done = result.length <= total ? result.length : total;
    // The data length of a later chunk: every one but the last has the
    // same, so a missing chunk is counted with it. Until a later chunk
    // tells it, the set does: a later chunk is as long as the first one
    // (the chunk size), less its next name and header.
    unsigned usual = EstimateLaterLength();
    CStr name(m_set.GetNextName());
    unsigned stalled = 0, missing = 0;
    for (; done < total && stalled < 2 && missing < kMaxMissingRun && count < kMaxChunks && !name.IsEmpty();
         ++count) {
        result = CChunkResult();
        result.index = count;
        CheckLaterChunk(name, result);
        Report(name, result);
        const uint64_t left = total - done;
        unsigned counted;
        if (result.state == CChunkResult::kOk) {
            wholeCrc = CombineCrc32(wholeCrc, result.crc, result.length);
            usual = result.length;
            counted = result.length;
            name = result.next;
        } else {
            ++bad;
            if (!m_badNames.IsEmpty())
                m_badNames += ", ";
            m_badNames += name;
            // A chunk of another index tells another chunk's length.
            bool lengthKnown = result.state != CChunkResult::kMissing &&
                result.state != CChunkResult::kWrongIndex && result.state != CChunkResult::kBadName &&
                result.state != CChunkResult::kUnreadable;
            counted = lengthKnown && result.length > 0 && result.length <= left ? result.length : usual;
            // What a damaged chunk stores is not trusted: the next name is
            // the one the splitter would have given, after chunk 1's, as the
            // join names it.
            name = NameAfterLost(m_set.GetNextName(), count);
        }
        if (counted > left)
            counted = static_cast<unsigned>(left);
        stalled = counted == 0 ? stalled + 1 : 0;
        missing = result.state == CChunkResult::kMissing ? missing + 1 : 0;
        done += counted;
    }
    if (missing == kMaxMissingRun && done < total)
        m_badNames += ", and the chunks after";
    // A set whose chunks hold less than the file, and whose last chunk
    // names no next one that could be found.
    if (bad == 0 && done < total) {
        bad = 1;
        m_badNames = name.IsEmpty() ? CStr("the chunks after the last one") : name;
    }
    const bool landsOnChunk = !m_landsOn.IsEmpty();
    const bool wholeCrcMatches = wholeCrc == m_set.GetRecord().crc;
    Verdict(bad, count, wholeCrcMatches);
    return bad == 0 && wholeCrcMatches && !landsOnChunk;
}

unsigned CSetChecker::EstimateLaterLength() const
{
    int64_t size = -1;
    CFileHandle first(m_set.GetFirstChunk(), "rb");
    if (first && PlatformSeek(first, 0, SEEK_END) == 0)
        size = PlatformTell(first);
    const unsigned overhead = GetChunkOverhead(static_cast<unsigned>(std::strlen(m_set.GetNextName())));
    if (size <= overhead || size > 0xFFFFFFFFll)
        return 0;
    return static_cast<unsigned>(size) - overhead;
}

// The joiner refuses to write its file over a chunk of its own set: here
// the file would go to the current folder under its stored name.
void CSetChecker::NoteOutputOnChunk(const char* path)
{
    if (m_landsOn.IsEmpty() && PlatformSameFile(path, m_set.GetFileName()))
        m_landsOn = m_set.GetFileName();
}

void CSetChecker::CheckFirstChunk(CChunkResult& result)
{
    NoteOutputOnChunk(m_set.GetFirstChunk());
    const CChunkHeader& header = m_set.GetFirstHeader();
    result.index = 0;
    result.length = header.length;
    const unsigned stored = m_set.GetArchive().GetEntryLength(kEntryData);
    if (header.index != 0) {
        result.state = CChunkResult::kWrongIndex;
        result.found = header.index;
    } else if (header.length > m_set.GetRecord().size) {
        result.state = CChunkResult::kTooLong;
    } else if (stored < header.length) {
        result.state = CChunkResult::kCutShort;
        result.present = stored;
    } else {
        struct CRead {
            CAppendedArchive* archive;
            unsigned length;
            CCrcSink sink;
        } read = {&m_set.GetArchive(), header.length, CCrcSink()};
        CStr error;
        if (!RunTrapped([](void* c) {
                CRead* read = static_cast<CRead*>(c);
                // Counted in 64 bits: a chunk of nearly 4 GiB ends within a
                // block of the largest u32.
                for (uint64_t from = 0; from < read->length; from += kReadBlock) {
                    uint64_t to = read->length - from < kReadBlock ? read->length : from + kReadBlock;
                    read->archive->CopyEntryRange(read->sink, static_cast<unsigned>(from),
                                                  static_cast<unsigned>(to), kEntryData);
                }
            }, &read, error)) {
            result.state = CChunkResult::kUnreadable;
            result.reason = MessageWithoutSite(error);
            return;
        }
        result.crc = read.sink.GetCrc();
        if (result.crc != header.crc)
            result.state = CChunkResult::kBadCrc;
    }
}

// A later chunk: the next chunk's name, the header, then the data. A read
// that fails (the file vanished or shrank under us) makes it unreadable.
void CSetChecker::CheckLaterChunk(const char* name, CChunkResult& result)
{
    CStr reason;
    m_chunk = m_set.OpenChunk(name, reason);
    if (!m_chunk) {
        result.state = reason.IsEmpty() ? CChunkResult::kMissing : CChunkResult::kUnreadable;
        result.reason = reason;
        return;
    }
    NoteOutputOnChunk(m_set.GetPath(name));
    struct CRead {
        CSetChecker* checker;
        CChunkResult* result;
    } read = {this, &result};
    CStr error;
    if (!RunTrapped([](void* c) {
            CRead* read = static_cast<CRead*>(c);
            read->checker->ReadLaterChunk(*read->result);
        }, &read, error)) {
        result.state = CChunkResult::kUnreadable;
        result.reason = MessageWithoutSite(error);
    }
    // Owned here, not by the trapped body: a build without exceptions
    // leaves that body's stack as it was.
    delete m_chunk;
    m_chunk = nullptr;
}

void CSetChecker::ReadLaterChunk(CChunkResult& result)
{
    CStreamFile& chunk = *m_chunk;
    char next[kMaxName];
    CChunkHeader header;
    switch (ReadChunkStart(chunk, next, header)) {
    case kEndsInName:
    case kEndsInHeader: result.state = CChunkResult::kCutShort; return;
    case kBadNextName: result.state = CChunkResult::kBadName; return;
    case kChunkStartRead: break;
    }
    result.next = next;
    result.length = header.length;
    if (header.index != result.index) {
        result.state = CChunkResult::kWrongIndex;
        result.found = header.index;
        return;
    }
    const unsigned available = chunk.GetLength() - chunk.GetPosition();
    const unsigned wanted = header.length < available ? header.length : available;
    unsigned crc = 0;
    for (unsigned left = wanted; left > 0;) {
        unsigned step = left < kReadBlock ? left : kReadBlock;
        chunk.Serialize(static_cast<void*>(m_block), step);
        crc = UpdateCrc32(m_block, step, crc);
        left -= step;
    }
    result.crc = crc;
    if (available < header.length) {
        result.state = CChunkResult::kCutShort;
        result.present = available;
    } else if (crc != header.crc) {
        result.state = CChunkResult::kBadCrc;
    }
}

void CSetChecker::Report(const char* name, const CChunkResult& r)
{
    std::fprintf(m_out, "%s: chunk %u, ", name, r.index);
    switch (r.state) {
    case CChunkResult::kOk: std::fprintf(m_out, "%u bytes, ok\n", r.length); break;
    case CChunkResult::kMissing: std::fprintf(m_out, "missing\n"); break;
    case CChunkResult::kWrongIndex: std::fprintf(m_out, "holds chunk %u instead\n", r.found); break;
    case CChunkResult::kTooLong:
        std::fprintf(m_out, "%u bytes, more than the file has left\n", r.length);
        break;
    case CChunkResult::kCutShort:
        if (r.length > 0)
            std::fprintf(m_out, "%u of %u bytes, cut short\n", r.present, r.length);
        else
            std::fprintf(m_out, "cut short\n");
        break;
    case CChunkResult::kBadCrc:
        std::fprintf(m_out, "%u bytes, checksum does not match\n", r.length);
        break;
    case CChunkResult::kBadName: std::fprintf(m_out, "invalid next chunk name\n"); break;
    case CChunkResult::kUnreadable: std::fprintf(m_out, "unreadable: %s\n", r.reason.Get()); break;
    }
    std::fflush(m_out);
}

void CSetChecker::Verdict(unsigned bad, unsigned count, bool wholeCrcMatches)
{
    if (!m_landsOn.IsEmpty() && bad == 0 && wholeCrcMatches)
        std::fprintf(m_out, "%s: %s is a file of this chunk set: the set would not rebuild into this folder.\n",
                     m_set.GetFileName(), m_landsOn.Get());
    else if (bad > 0)
        std::fprintf(m_out, "%s: %u of %u chunks missing or damaged (%s): the set would not rebuild.\n",
                     m_set.GetFileName(), bad, count, m_badNames.Get());
    else if (!wholeCrcMatches)
        std::fprintf(m_out, "%s: the whole file's checksum does not match: the set would not rebuild.\n",
                     m_set.GetFileName());
    else
        std::fprintf(m_out, "%s: %llu bytes in %u chunk%s, every check passed: the set would rebuild.\n",
                     m_set.GetFileName(), static_cast<unsigned long long>(m_set.GetRecord().size), count,
                     count == 1 ? "" : "s");
}
