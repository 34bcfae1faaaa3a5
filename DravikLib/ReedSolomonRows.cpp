// MulAddRows where the build has no ISA-L: the portable MulAdd, row by row.
#include "ReedSolomon.h"

void MulAddRows(const unsigned char* factors, unsigned rows, const unsigned char* source,
                unsigned char* const* targets, size_t length)
{
    for (unsigned i = 0; i < rows; ++i)
        MulAdd(targets[i], source, factors[i], length);
}
