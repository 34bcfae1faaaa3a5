#include "ReedSolomon.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned kPolynomial = 0x11D;

// exp doubled so that a product's exponent needs no reduction; exp[0] is 1
// once they are built.
unsigned char g_exp[510];
unsigned char g_log[256];

void EnsureTables()
{
    if (g_exp[0])
        return;
    unsigned x = 1;
    for (unsigned i = 0; i < 255; ++i) {
        g_exp[i] = g_exp[i + 255] = static_cast<unsigned char>(x);
        g_log[x] = static_cast<unsigned char>(i);
        x <<= 1;
        if (x & 0x100)
            x ^= kPolynomial;
    }
}

} // namespace

unsigned char GfMul(unsigned char a, unsigned char b)
{
    EnsureTables();
    return a && b ? g_exp[g_log[a] + g_log[b]] : 0;
}

unsigned char GfInv(unsigned char a)
{
    EnsureTables();
    return a ? g_exp[255 - g_log[a]] : 0;
}

void MulAdd(unsigned char* target, const unsigned char* source, unsigned char factor, size_t length)
{
    // A product table: one lookup a byte.
    unsigned char product[256];
    for (unsigned v = 0; v < 256; ++v)
        product[v] = GfMul(factor, static_cast<unsigned char>(v));
    for (size_t x = 0; x < length; ++x)
        target[x] ^= product[source[x]];
}

void ApplyMatrixPortable(const unsigned char* matrix, unsigned rows, unsigned k,
                         const unsigned char* const* in, unsigned char* const* out, size_t length)
{
    for (unsigned i = 0; i < rows; ++i) {
        std::memset(out[i], 0, length);
        for (unsigned j = 0; j < k; ++j)
            MulAdd(out[i], in[j], matrix[i * k + j], length);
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
// each row 2k bytes, with one row operation, row += factor * other: a zero
// pivot takes a later row with a nonzero one, the pivot row is scaled by
// adding (1 / pivot + 1) times itself, the other rows lose their column.
bool BuildDecodeMatrix(unsigned k, unsigned m, const unsigned char* present,
                       const unsigned char* lost, unsigned lostCount, unsigned char* matrix,
                       unsigned char* work)
{
    if (k == 0 || k + m > kMaxCodeWord)
        return false;
    const unsigned width = 2 * k;
    // No std::vector: the Windows stub carries this code.
    std::unique_ptr<unsigned char[]> owned;
    if (!work) {
        owned.reset(new unsigned char[k * width]);
        work = owned.get();
    }
    unsigned char* const a = work;
    std::memset(a, 0, k * width);
    for (unsigned i = 0; i < k; ++i) {
        if (present[i] >= k + m)
            return false;
        for (unsigned j = 0; j < k; ++j)
            a[i * width + j] = present[i] < k ? present[i] == j : CauchyCoefficient(k, present[i] - k, j);
        a[i * width + k + i] = 1;
    }
    for (unsigned col = 0; col < k; ++col) {
        unsigned char* const pivot = a + col * width;
        for (unsigned row = col + 1; pivot[col] == 0; ++row) {
            if (row == k)
                return false;
            MulAdd(pivot, a + row * width, 1, width);
        }
        MulAdd(pivot, pivot, GfInv(pivot[col]) ^ 1, width);
        for (unsigned row = 0; row < k; ++row)
            if (row != col && a[row * width + col])
                MulAdd(a + row * width, pivot, a[row * width + col], width);
    }
    for (unsigned x = 0; x < lostCount; ++x) {
        if (lost[x] >= k)
            return false;
        std::memcpy(matrix + x * k, a + lost[x] * width + k, k);
    }
    return true;
}
