// The host build with ISA-L (Debian libisal-dev, BSD-3): its SIMD kernels
// apply the same matrices many times faster than a table lookup a byte.
#include "ReedSolomon.h"

#include <isa-l/erasure_code.h>

#include <cstring>
#include <vector>

// Source by source (ec_encode_data_update), not ec_encode_data's dot
// product across all k sources at once: a group's k is up to 255, and k
// streams read side by side defeat the processor's prefetch, where one
// source and the few outputs, which stay in its cache, do not. The bytes are
// the same.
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
    std::vector<unsigned char*> target(rows);
    for (size_t done = 0; done < length; done += kPiece) {
        const size_t piece = length - done < kPiece ? length - done : kPiece;
        for (unsigned i = 0; i < rows; ++i) {
            target[i] = out[i] + done;
            std::memset(target[i], 0, piece);
        }
        for (unsigned j = 0; j < k; ++j)
            ec_encode_data_update(static_cast<int>(piece), static_cast<int>(k), static_cast<int>(rows),
                                  static_cast<int>(j), tables.data(),
                                  const_cast<unsigned char*>(in[j]) + done, target.data());
    }
}

// One source, so one column of tables; ISA-L counts lengths in int.
void MulAddRows(const unsigned char* factors, unsigned rows, const unsigned char* source,
                unsigned char* const* targets, size_t length)
{
    if (rows == 0)
        return;
    unsigned char tables[32 * kMaxCodeWord];
    ec_init_tables(1, static_cast<int>(rows), const_cast<unsigned char*>(factors), tables);
    constexpr size_t kPiece = 1u << 30;
    std::vector<unsigned char*> target(targets, targets + rows);
    for (size_t done = 0; done < length; done += kPiece) {
        const size_t piece = length - done < kPiece ? length - done : kPiece;
        for (unsigned i = 0; i < rows; ++i)
            target[i] = targets[i] + done;
        ec_encode_data_update(static_cast<int>(piece), 1, static_cast<int>(rows), 0, tables,
                              const_cast<unsigned char*>(source) + done, target.data());
    }
}
