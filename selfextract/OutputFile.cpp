#include "OutputFile.h"

#include "ChunkFormat.h"
#include "Crc32.h"
#include "Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kTextSize = 1024;

const char kOutputIsChunk[] = "Could not create output file. %s is a file of this chunk set.";
const char kOutputIsFolder[] = "Could not create output file. %s is a folder.";
const char kCannotCreateFile[] = "Could not create output file. %s: %s.";
const char kNoPartialName[] = "Could not create output file. %s.partial to %s.partial-%u are all taken.";

// The rebuilt file is written as "<name>.partial" (or "<name>.partial-2",
// ... when that is taken) and renamed when it has passed every check. A
// stored name too long to take the suffix within the longest file name most
// file systems allow writes "dravikx.partial" instead.
const char kPartialFallback[] = "dravikx";
constexpr unsigned kPartialSuffixRoom = 12; // ".partial-100"
constexpr unsigned kPartialTries = 100;

// True when both files hold the same bytes.
bool SameBytes(const char* a, const char* b)
{
    CFileHandle first(a, "rb"), second(b, "rb");
    if (!first || !second)
        return false;
    unsigned char* blocks = new unsigned char[2 * kCrcBlock];
    bool same = true;
    while (same) {
        size_t n = std::fread(blocks, 1, kCrcBlock, first);
        same = std::fread(blocks + kCrcBlock, 1, kCrcBlock, second) == n &&
               std::memcmp(blocks, blocks + kCrcBlock, n) == 0;
        if (n < kCrcBlock)
            break;
    }
    delete[] blocks;
    return same;
}

} // namespace

COutputFile::COutputFile(IJoinerDisplay& display, const char* name, const char* firstChunk,
                         RepeatedPartial repeated)
    : m_display(display), m_name(name), m_firstChunk(firstChunk), m_repeated(repeated),
      m_mayReplace(false), m_stream(nullptr)
{
}

COutputFile::~COutputFile()
{
    delete m_stream;
}

void COutputFile::Error(const char* format, const char* name)
{
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, format, name);
    m_display.ShowError(buffer);
}

// "Could not create output file." with the file and the system's reason
// (errno, set by the call that failed).
void COutputFile::CannotCreate(const char* name)
{
    const char* reason = std::strerror(errno);
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, kCannotCreateFile, name, reason);
    m_display.ShowError(buffer);
}

// What stands at the stored name: nothing, or something the front end
// agreed to replace (false, said, otherwise). A folder cannot be replaced
// by a file; anything else counts as there, a link included (one that
// leads nowhere too). Run in the chunks' folder, a set of "big.exe" would
// end over its own first chunk; the later chunks are compared as they are
// opened.
bool COutputFile::IsInTheWay()
{
    if (PlatformIsFolderItself(m_name)) {
        Error(kOutputIsFolder, m_name);
        return true;
    }
    if (!PlatformExists(m_name))
        return false;
    if (PlatformSameFile(m_name, m_firstChunk)) {
        Error(kOutputIsChunk, m_name);
        return true;
    }
    if (!m_mayReplace && !m_display.MayReplace(m_name))
        return true;
    m_mayReplace = true;
    return false;
}

bool COutputFile::Create()
{
    return !IsInTheWay() && CreatePartial();
}

// The stored name, or the stand-in a name too long for the suffix takes.
const char* COutputFile::PartialBase() const
{
    if (m_name.Length() + kPartialSuffixRoom > kMaxFileNameLength)
        return kPartialFallback;
    return m_name;
}

// The n-th partial name (n from 1): "<name>.partial", "<name>.partial-2", ...
CStr COutputFile::GetPartialName(unsigned n) const
{
    char name[kMaxName + kPartialSuffixRoom];
    if (n == 1)
        PlatformFormat(name, sizeof name, "%s.partial", PartialBase());
    else
        PlatformFormat(name, sizeof name, "%s.partial-%u", PartialBase(), n);
    return CStr(name);
}

// A new file under the first free partial name: never one where anything
// stands, a link that leads nowhere included. The exclusive create decides:
// a name another run took since the check is passed over like a taken one.
bool COutputFile::CreatePartial()
{
    for (unsigned n = 1; n <= kPartialTries; ++n) {
        CStr name = GetPartialName(n);
        if (PlatformExists(name))
            continue;
        FILE* file = PlatformCreateNew(name);
        if (!file && errno == EEXIST)
            continue;
        if (!file) {
            CannotCreate(name);
            return false;
        }
        m_partialName = name;
        m_stream = new CStreamFile(file, 0, kStreamWrite, kFileOwned);
        return true;
    }
    char buffer[kTextSize];
    PlatformFormat(buffer, sizeof buffer, kNoPartialName, PartialBase(), PartialBase(), kPartialTries);
    m_display.ShowError(buffer);
    return false;
}

// Files are compared by identity, not by name: a renamed first chunk, a
// link or another spelling of the folder still names the same file.
bool COutputFile::IsChunk(const char* path)
{
    if (!PlatformSameFile(path, m_name) && !PlatformSameFile(path, m_partialName))
        return false;
    Error(kOutputIsChunk, m_name);
    return true;
}

// On the disk before it takes its name: a power cut must not leave a short
// file under the name a success was said for. It is closed then: Windows
// renames no file that is open.
bool COutputFile::Finish(int64_t& size)
{
    if (!PlatformSyncFile(m_stream->GetFile())) {
        CannotCreate(m_partialName);
        return false;
    }
    m_stream->Close();
    delete m_stream;
    m_stream = nullptr;
    size = -1;
    CFileHandle written(m_partialName, "rb");
    if (written && PlatformSeek(written, 0, SEEK_END) == 0)
        size = PlatformTell(written);
    return true;
}

// Every chunk was compared with the stored name as it was opened; a file
// that took the name during the run is compared with the first chunk and
// needs the front end's consent, as one found at the start does. Without
// that consent the rename takes only a free name, so a file that appears
// between the check and the rename is asked about too, never replaced
// unasked.
bool COutputFile::PutInPlace()
{
    for (;;) {
        if (IsInTheWay())
            return false;
        if (m_mayReplace ? PlatformReplaceFile(m_partialName, m_name)
                         : PlatformRenameNew(m_partialName, m_name))
            break;
        if (m_mayReplace || errno != EEXIST) {
            CannotCreate(m_name);
            return false;
        }
    }
    m_partialName = "";
    // The new name on the disk too (the folder is the current one).
    PlatformSyncFolder("");
    return true;
}

// A failed run keeps what it wrote. Where the front end asks for it, a run
// that failed exactly as an earlier one did keeps no second copy: a file
// under another partial name of the same stored name that holds the very
// bytes this run wrote (the same length, every byte equal) is that earlier
// run's, and this run's copy goes. A file that differs in a single byte, a
// user's file among them, is never touched.
void COutputFile::EndFailedRun()
{
    delete m_stream; // closed, its bytes handed to the system
    m_stream = nullptr;
    if (m_repeated != kKeepOnePartial || m_partialName.IsEmpty())
        return;
    for (unsigned n = 1; n <= kPartialTries; ++n) {
        CStr name = GetPartialName(n);
        if (std::strcmp(name, m_partialName) == 0 || !PlatformIsRegularFile(name))
            continue;
        if (SameBytes(name, m_partialName) && std::remove(m_partialName) == 0) {
            m_partialName = name;
            return;
        }
    }
}
