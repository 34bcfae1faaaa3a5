#include "ReedSolomon.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr unsigned kPolynomial = 0x11D;

// exp doubled so that a product's exponent needs no reduction.
unsigned char g_exp[510];
unsigned char g_log[256];
bool g_tablesBuilt = false;

void BuildTables()
{
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
        g_exp[i] = g_exp[i + 255] = static_cast<unsigned char>(x);
        g_log[x] = static_cast<unsigned char>(i);
        x <<= 1;
        if (x & 0x100)
            x ^= kPolynomial;
    }
    g_tablesBuilt = true;
}

inline void EnsureTables()
{
    if (!g_tablesBuilt)
        BuildTables();
}

} // namespace

unsigned char GfMul(unsigned char a, unsigned char b)
{
    if (a == 0 || b == 0)
        return 0;
    EnsureTables();
    return g_exp[g_log[a] + g_log[b]];
}

unsigned char GfInv(unsigned char a)
{
    if (a == 0)
        return 0;
    EnsureTables();
    return g_exp[255 - g_log[a]];
}

void ApplyMatrixPortable(const unsigned char* matrix, unsigned rows, unsigned k,
                         const unsigned char* const* in, unsigned char* const* out, size_t length)
{
    EnsureTables();
    unsigned char product[256];
    for (unsigned i = 0; i < rows; ++i) {
        unsigned char* target = out[i];
        std::memset(target, 0, length);
        for (unsigned j = 0; j < k; ++j) {
            const unsigned char c = matrix[i * k + j];
            const unsigned char* source = in[j];
            if (c == 0)
                continue;
            if (c == 1) {
                for (size_t x = 0; x < length; ++x)
                    target[x] ^= source[x];
                continue;
            }
            // A product table per coefficient: one lookup a byte.
            product[0] = 0;
            for (unsigned v = 1; v < 256; ++v)
                product[v] = g_exp[g_log[c] + g_log[v]];
            for (size_t x = 0; x < length; ++x)
                target[x] ^= product[source[x]];
        }
    }
}

void BuildEncodeMatrix(unsigned k, unsigned m, unsigned char* matrix)
{
    for (unsigned r = 0; r < m; ++r)
        for (unsigned j = 0; j < k; ++j)
            matrix[r * k + j] = CauchyCoefficient(k, r, j);
}

// The k present shards are the rows of the generator matrix (identity over
// the Cauchy rows) that produced them: inverting that k x k matrix gives
// every data shard from them; the lost ones take their rows of the inverse.
// Gauss-Jordan over GF(2^8) on the matrix and the identity side by side,
// each row 2k bytes: the left half becomes the identity, the right half the
// inverse.
bool BuildDecodeMatrix(unsigned k, unsigned m, const unsigned char* present,
                       const unsigned char* lost, unsigned lostCount, unsigned char* matrix)
{
    if (k == 0 || k + m > kMaxCodeWord)
        return false;
    const unsigned width = 2 * k;
    // One buffer, no std::vector: the Windows stub carries this code.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[k * width]());
    unsigned char* a = buffer.get();
    for (unsigned i = 0; i < k; ++i) {
        const unsigned shard = present[i];
        if (shard >= k + m)
            return false;
        unsigned char* row = a + i * width;
        for (unsigned j = 0; j < k; ++j)
            row[j] = shard < k ? (shard == j) : CauchyCoefficient(k, shard - k, j);
        row[k + i] = 1;
    }
    for (unsigned col = 0; col < k; ++col) {
        unsigned char* pivotRow = a + col * width;
        for (unsigned row = col; pivotRow[col] == 0; ) {
            if (++row == k)
                return false;
            unsigned char* other = a + row * width;
            for (unsigned x = 0; x < width; ++x)
                std::swap(pivotRow[x], other[x]);
        }
        const unsigned char scale = GfInv(pivotRow[col]);
        for (unsigned x = 0; x < width; ++x)
            pivotRow[x] = GfMul(pivotRow[x], scale);
        for (unsigned row = 0; row < k; ++row) {
            unsigned char* target = a + row * width;
            const unsigned char factor = target[col];
            if (row != col && factor != 0)
                for (unsigned x = 0; x < width; ++x)
                    target[x] ^= GfMul(factor, pivotRow[x]);
        }
    }
    for (unsigned x = 0; x < lostCount; ++x) {
        if (lost[x] >= k)
            return false;
        std::memcpy(matrix + x * k, a + lost[x] * width + k, k);
    }
    return true;
}
