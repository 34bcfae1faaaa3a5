// The build without ISA-L: our own byte loop.
#include "ReedSolomon.h"

void ApplyMatrix(const unsigned char* matrix, unsigned rows, unsigned k,
                 const unsigned char* const* in, unsigned char* const* out, size_t length)
{
    ApplyMatrixPortable(matrix, rows, k, in, out, length);
}
