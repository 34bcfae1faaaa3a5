#include "ChunkFormat.h"

#include "PathName.h"
#include "Platform.h"

#include <cstring>

CStr GetChunkName(const char* base, unsigned index)
{
    CPathParts parts = SplitPath(base);
    char ext[16] = "exe";
    if (index > 0)
        PlatformFormat(ext, sizeof ext, "%03X", index - 1);
    parts.ext = ext;
    return MakePath(parts);
}

int FindWindowsBadChar(const char* name)
{
    const char* bad = std::strpbrk(name, "?*|\"<>");
    return bad ? static_cast<unsigned char>(*bad) : -1;
}

bool EndsInDotOrSpace(const char* name)
{
    size_t length = std::strlen(name);
    return length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ');
}

bool IsWindowsDeviceName(const char* name)
{
    // Windows reads the device from the name before its first dot, blanks
    // at its end dropped ("con .txt" is CON too).
    size_t length = std::strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ')
        --length;
    if (length < 3 || length > 4)
        return false;
    char upper[5] = {};
    for (size_t i = 0; i < length; ++i)
        upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A')
                                                    : name[i];
    if (length == 3)
        return std::strcmp(upper, "CON") == 0 || std::strcmp(upper, "PRN") == 0 ||
               std::strcmp(upper, "AUX") == 0 || std::strcmp(upper, "NUL") == 0;
    return (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}
