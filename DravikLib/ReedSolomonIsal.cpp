// The host build with ISA-L (Debian libisal-dev, BSD-3): its SIMD kernels
// apply the same matrices many times faster than a table lookup a byte.
#include "ReedSolomon.h"

#include <isa-l/erasure_code.h>

#include <vector>

void ApplyMatrix(const unsigned char* matrix, unsigned rows, unsigned k,
                 const unsigned char* const* in, unsigned char* const* out, size_t length)
{
    if (rows == 0)
        return;
    std::vector<unsigned char> tables(32u * k * rows);
    ec_init_tables(static_cast<int>(k), static_cast<int>(rows), const_cast<unsigned char*>(matrix),
                   tables.data());
    // ISA-L counts lengths in int: long stripes go in pieces.
    constexpr size_t kPiece = 1u << 30;
    for (size_t done = 0; done < length; done += kPiece) {
        const size_t piece = length - done < kPiece ? length - done : kPiece;
        std::vector<unsigned char*> source(k), target(rows);
        for (unsigned j = 0; j < k; ++j)
            source[j] = const_cast<unsigned char*>(in[j]) + done;
        for (unsigned i = 0; i < rows; ++i)
            target[i] = out[i] + done;
        ec_encode_data(static_cast<int>(piece), static_cast<int>(k), static_cast<int>(rows),
                       tables.data(), source.data(), target.data());
    }
}
