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

namespace {

// Gauss-Jordan over GF(2^8): `a` (n x n) becomes the identity, `b` its
// inverse. False when `a` is singular.
bool Invert(unsigned n, unsigned char* a, unsigned char* b)
{
    std::memset(b, 0, n * n);
    for (unsigned i = 0; i < n; ++i)
        b[i * n + i] = 1;
    for (unsigned col = 0; col < n; ++col) {
        unsigned pivot = col;
        while (pivot < n && a[pivot * n + col] == 0)
            ++pivot;
        if (pivot == n)
            return false;
        if (pivot != col) {
            for (unsigned x = 0; x < n; ++x) {
                std::swap(a[pivot * n + x], a[col * n + x]);
                std::swap(b[pivot * n + x], b[col * n + x]);
            }
        }
        const unsigned char scale = GfInv(a[col * n + col]);
        for (unsigned x = 0; x < n; ++x) {
            a[col * n + x] = GfMul(a[col * n + x], scale);
            b[col * n + x] = GfMul(b[col * n + x], scale);
        }
        for (unsigned row = 0; row < n; ++row) {
            const unsigned char factor = a[row * n + col];
            if (row == col || factor == 0)
                continue;
            for (unsigned x = 0; x < n; ++x) {
                a[row * n + x] ^= GfMul(factor, a[col * n + x]);
                b[row * n + x] ^= GfMul(factor, b[col * n + x]);
            }
        }
    }
    return true;
}

} // namespace

// The k present shards are the rows of the generator matrix (identity over
// the Cauchy rows) that produced them: inverting that k x k matrix gives
// every data shard from them; the lost ones take their rows of the inverse.
bool BuildDecodeMatrix(unsigned k, unsigned m, const unsigned char* present,
                       const unsigned char* lost, unsigned lostCount, unsigned char* matrix)
{
    if (k == 0 || k + m > kMaxCodeWord)
        return false;
    // One buffer, no std::vector: the Windows stub carries this code.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[2 * k * k]);
    unsigned char* rows = buffer.get();
    unsigned char* inverse = rows + k * k;
    for (unsigned i = 0; i < k; ++i) {
        const unsigned shard = present[i];
        if (shard >= k + m)
            return false;
        for (unsigned j = 0; j < k; ++j)
            rows[i * k + j] = shard < k ? (shard == j) : CauchyCoefficient(k, shard - k, j);
    }
    if (!Invert(k, rows, inverse))
        return false;
    for (unsigned x = 0; x < lostCount; ++x) {
        if (lost[x] >= k)
            return false;
        std::memcpy(matrix + x * k, inverse + lost[x] * k, k);
    }
    return true;
}
