// The chunk size typed on the command line, in bytes.
#pragma once

// A size is a decimal number ("720000", "1.44", ".5") and an optional unit:
// "b" (bytes), "k" (1024), "m" (1048576) or "g" (1073741824), in either
// case, the last three also with a "b" after them ("10MB"); blanks may stand
// before the number, before the unit and at the end ("10 M"). Anything else
// is no size: a sign ("+100k"), an exponent, another letter, text after the
// unit.
bool IsSize(const char* text);

// The size in bytes, 0 for a text that is no size. The floppy sizes people
// type (180k, 360k, 720k, 1.2M, 1.44M, 95M for a zip disk) give the media's
// real capacity instead of the arithmetic. 4 GiB ("4G", "4096M") means the
// largest chunk, 4 GiB - 1 bytes, FAT32's largest file; a larger size is
// lowered to it, and then `lowered`, when given, is set.
unsigned ParseSize(const char* text, bool* lowered = nullptr);
