// The Win32 side of what only the joiners call, in a unit of its own: the
// Windows linker keeps every function of a unit it links (their unwind
// tables hold them), and the splitters' size budgets would pay for these.
#include "Platform.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdlib.h>

// The stub copies through its own small buffer, step by step.
int64_t PlatformCopyRange(FILE*, FILE*, uint64_t)
{
    return kCopyNotOffered;
}

CPlatformFileView::CPlatformFileView(FILE*, uint64_t, uint64_t)
    : m_base(nullptr), m_size(0), m_data(nullptr)
{
}

CPlatformFileView::~CPlatformFileView()
{
}

bool PlatformFullPath(const char* path, char* buffer, unsigned size)
{
    if (!_fullpath(buffer, path, size)) {
        if (size > 0)
            buffer[0] = '\0';
        return false;
    }
    return true;
}

bool PlatformSetCurrentFolder(const char* path)
{
    return SetCurrentDirectoryA(path) != 0;
}

// GetFileAttributes does not follow links: a link that leads nowhere has
// attributes of its own.
bool PlatformExists(const char* path)
{
    return path && *path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool PlatformIsFolderItself(const char* path)
{
    if (!path || !*path)
        return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

// The joiner names the reason of a failed rename by the C library's errno.
bool Moved(BOOL moved)
{
    if (moved)
        return true;
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EACCES; break;
    }
    return false;
}

} // namespace

// rename() on Windows refuses to replace an existing file.
bool PlatformReplaceFile(const char* from, const char* to)
{
    return Moved(MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING));
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
bool PlatformRenameNew(const char* from, const char* to)
{
    return Moved(MoveFileExA(from, to, 0));
}

bool PlatformSyncFile(FILE* file)
{
    if (!file || fflush(file) != 0)
        return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool PlatformSyncFolder(const char*)
{
    return true;
}
