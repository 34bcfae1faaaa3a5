// The erasure code of recovery files: systematic Reed-Solomon over GF(2^8)
// with the polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and a Cauchy
// matrix. A code word has k data shards and m recovery shards, k + m <= 256;
// recovery shard r is the sum over j of Cauchy(k, r, j) * data shard j, with
// Cauchy(k, r, j) = 1 / ((k + r) ^ j): the rows k .. k + m - 1 of ISA-L's
// gf_gen_cauchy1_matrix, so ISA-L's ec_encode_data gives the same bytes.
// Every square submatrix of a Cauchy matrix is invertible: any k of the
// k + m shards rebuild the others. The shards that are lost are known (each
// chunk carries its checksum), so no error is ever located, only rebuilt.
//
// The tables are built at run time (768 bytes): the Windows stub carries
// this code, and no static table of 64 KiB.
#pragma once

#include <cstddef>

constexpr unsigned kMaxCodeWord = 256; // k + m

unsigned char GfMul(unsigned char a, unsigned char b);
// The inverse of a nonzero element; 0 for 0.
unsigned char GfInv(unsigned char a);

// The coefficient of data shard `j` in recovery shard `r` of a code with `k`
// data shards.
inline unsigned char CauchyCoefficient(unsigned k, unsigned r, unsigned j)
{
    return GfInv(static_cast<unsigned char>((k + r) ^ j));
}

// target[x] += factor * source[x] for x < length (in place when target is
// source).
void MulAdd(unsigned char* target, const unsigned char* source, unsigned char factor, size_t length);

// out[i] = the sum over j < k of matrix[i * k + j] * in[j], byte by byte
// over `length` bytes, for i < rows. The portable method, and the one of the
// build (ISA-L's where the build has it; see ReedSolomonIsal.cpp).
void ApplyMatrixPortable(const unsigned char* matrix, unsigned rows, unsigned k,
                         const unsigned char* const* in, unsigned char* const* out, size_t length);
void ApplyMatrix(const unsigned char* matrix, unsigned rows, unsigned k,
                 const unsigned char* const* in, unsigned char* const* out, size_t length);

// The m x k encoding matrix: row r is recovery shard r.
void BuildEncodeMatrix(unsigned k, unsigned m, unsigned char* matrix);

// The decoding matrix of one erasure pattern. `present` lists k shards that
// were read, by number (data shard j is j, recovery shard r is k + r), in
// the order their stripes are handed to ApplyMatrix; `lost` lists the data
// shards to rebuild. Writes lost count x k coefficients to `matrix`; false
// when the listed shards cannot rebuild them (a shard listed twice, a
// number out of range). `work`: room for 2 k^2 bytes the inversion takes,
// or null to take them from the heap.
bool BuildDecodeMatrix(unsigned k, unsigned m, const unsigned char* present,
                       const unsigned char* lost, unsigned lostCount, unsigned char* matrix,
                       unsigned char* work = nullptr);

// targets[i] += factors[i] * source, byte by byte over `length` bytes, for
// i < rows: one data shard's bytes added into the recovery shards that sum
// them, as a split writes them. ISA-L's ec_encode_data_update where the build
// has it (ReedSolomonIsal.cpp), MulAdd row by row elsewhere.
void MulAddRows(const unsigned char* factors, unsigned rows, const unsigned char* source,
                unsigned char* const* targets, size_t length);
