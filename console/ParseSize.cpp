#include "ParseSize.h"

#include <cstdlib>

namespace {

const double kKilobyte = 1024.0;
const double kMegabyte = 1048576.0;
const double kGigabyte = 1073741824.0;
const double kLargestChunk = 4294967295.0;
// What a user means by the largest chunk: 4 GiB, "4G" or "4096M".
const double kFourGigabytes = 4294967296.0;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* SkipBlanks(const char* text)
{
    while (IsBlank(*text))
        ++text;
    return text;
}

// Reads a size: its number (where it starts) and its unit's multiplier.
// False for a text that is no size.
bool ScanSize(const char* text, const char*& number, double& multiplier)
{
    number = SkipBlanks(text);
    const char* p = number;
    unsigned digits = 0;
    for (; IsDigit(*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; IsDigit(*p); ++p)
            ++digits;
    if (digits == 0)
        return false;
    p = SkipBlanks(p);
    multiplier = 1.0;
    switch (Lower(*p)) {
    case 'b': ++p; break;
    case 'k': multiplier = kKilobyte; break;
    case 'm': multiplier = kMegabyte; break;
    case 'g': multiplier = kGigabyte; break;
    default: break;
    }
    if (multiplier != 1.0 && Lower(*++p) == 'b')
        ++p;
    return *SkipBlanks(p) == '\0';
}

struct CMediaSize {
    long long hundredths; // the typed number times 100, truncated
    bool megabytesOnly;   // only with the "m" unit
    unsigned bytes;
};

const CMediaSize kMediaSizes[] = {
    {18000, false, 178176},    // 180k floppy
    {36000, false, 362496},    // 360k floppy
    {72000, false, 730112},    // 720k floppy
    {120, true, 1213952},      // 1.2M floppy
    {144, true, 1457664},      // 1.44M floppy
    {9500, true, 100431872},   // 100M zip disk
};

} // namespace

bool IsSize(const char* text)
{
    const char* number;
    double multiplier;
    return ScanSize(text, number, multiplier);
}

unsigned ParseSize(const char* text, bool* lowered)
{
    if (lowered)
        *lowered = false;
    const char* number;
    double multiplier;
    if (!ScanSize(text, number, multiplier))
        return 0;
    // The scan let through digits and one point only: strtod reads exactly
    // those, never a hexadecimal number, an exponent or "inf".
    double x = std::strtod(number, nullptr);
    double bytes = x * multiplier;
    if (bytes >= kLargestChunk) {
        if (lowered)
            *lowered = bytes > kFourGigabytes;
        return 0xFFFFFFFFu;
    }

    // The floppies and the zip disk are typed without a unit, in bytes,
    // kilobytes or megabytes; a gigabyte size is never one of them. The
    // product rounded to a double, as x86-64 computes it. 32-bit x86 code
    // computes in the x87 unit's 80 bits, where 1.44 * 100 stays just under
    // 144 and truncates to 143: a memory store rounds it.
    volatile double scaled = x * 100.0;
    long long hundredths = static_cast<long long>(scaled);
    for (const CMediaSize& media : kMediaSizes)
        if (multiplier != kGigabyte && media.hundredths == hundredths &&
            (!media.megabytesOnly || multiplier == kMegabyte))
            return media.bytes;
    return static_cast<unsigned>(bytes);
}
