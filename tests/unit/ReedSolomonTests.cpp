// The erasure code: the field, the matrix ISA-L uses, and loss patterns
// rebuilt (every pattern up to m for a small code word, random ones for the
// largest).
#include "ReedSolomon.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#ifdef DRAVIK_HAVE_ISAL
#include <isa-l/erasure_code.h>
#endif

#include <random>
#include <string>
#include <vector>

namespace {

struct CCodeWord {
    unsigned k, m;
    size_t length;
    std::vector<std::string> shards; // k data shards, then m recovery shards

    CCodeWord(unsigned k_, unsigned m_, size_t length_, uint32_t seed) : k(k_), m(m_), length(length_)
    {
        for (unsigned j = 0; j < k; ++j)
            shards.push_back(RandomBytes(length, seed + j));
        std::vector<unsigned char> matrix(k * m);
        BuildEncodeMatrix(k, m, matrix.data());
        shards.resize(k + m, std::string(length, '\0'));
        std::vector<const unsigned char*> in;
        std::vector<unsigned char*> out;
        for (unsigned j = 0; j < k; ++j)
            in.push_back(reinterpret_cast<const unsigned char*>(shards[j].data()));
        for (unsigned r = 0; r < m; ++r)
            out.push_back(reinterpret_cast<unsigned char*>(&shards[k + r][0]));
        ApplyMatrix(matrix.data(), m, k, in.data(), out.data(), length);
    }

    // Rebuilds every lost data shard from the first k shards not lost;
    // false when fewer than k are left.
    bool Rebuild(const std::vector<bool>& lostShard) const
    {
        std::vector<unsigned char> present, lost;
        for (unsigned s = 0; s < k + m; ++s) {
            if (!lostShard[s] && present.size() < k)
                present.push_back(static_cast<unsigned char>(s));
            if (lostShard[s] && s < k)
                lost.push_back(static_cast<unsigned char>(s));
        }
        if (present.size() < k)
            return false;
        std::vector<unsigned char> matrix(lost.size() * k);
        EXPECT_TRUE(BuildDecodeMatrix(k, m, present.data(), lost.data(),
                                      static_cast<unsigned>(lost.size()), matrix.data()));
        std::vector<const unsigned char*> in;
        for (unsigned char s : present)
            in.push_back(reinterpret_cast<const unsigned char*>(shards[s].data()));
        std::vector<std::string> rebuilt(lost.size(), std::string(length, '\0'));
        std::vector<unsigned char*> out;
        for (std::string& r : rebuilt)
            out.push_back(reinterpret_cast<unsigned char*>(&r[0]));
        ApplyMatrix(matrix.data(), static_cast<unsigned>(lost.size()), k, in.data(), out.data(),
                    length);
        for (size_t x = 0; x < lost.size(); ++x)
            EXPECT_EQ(rebuilt[x], shards[lost[x]]) << "shard " << unsigned(lost[x]);
        return true;
    }
};

TEST(ReedSolomon, FieldAndCauchyCoefficients)
{
    EXPECT_EQ(GfMul(2, 0x80), 0x1D); // x * x^7 = x^8 = x^4 + x^3 + x^2 + 1
    EXPECT_EQ(GfMul(0, 7), 0);
    for (unsigned a = 1; a < 256; ++a)
        ASSERT_EQ(GfMul(static_cast<unsigned char>(a), GfInv(static_cast<unsigned char>(a))), 1) << a;
    EXPECT_EQ(CauchyCoefficient(3, 0, 0), GfInv(3));
    EXPECT_EQ(CauchyCoefficient(3, 1, 2), GfInv(4 ^ 2));
}

// Every pattern of up to m lost shards among k + m, data and recovery alike.
TEST(ReedSolomon, EveryLossPatternUpToMRebuilds)
{
    const struct {
        unsigned k, m;
    } cases[] = {{1, 1}, {3, 2}, {5, 3}, {4, 4}};
    for (const auto& c : cases) {
        CCodeWord word(c.k, c.m, 1000, c.k * 100 + c.m);
        const unsigned n = c.k + c.m;
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            if (static_cast<unsigned>(__builtin_popcount(mask)) > c.m)
                continue;
            std::vector<bool> lost(n);
            for (unsigned s = 0; s < n; ++s)
                lost[s] = (mask >> s) & 1;
            EXPECT_TRUE(word.Rebuild(lost)) << c.k << "+" << c.m << " mask " << mask;
        }
    }
}

TEST(ReedSolomon, RandomLossPatternsInLargeCodeWords)
{
    const struct {
        unsigned k, m;
    } cases[] = {{250, 6}, {240, 16}, {100, 8}};
    std::mt19937 random(23);
    for (const auto& c : cases) {
        CCodeWord word(c.k, c.m, 257, c.k);
        for (unsigned turn = 0; turn < 10; ++turn) {
            std::vector<bool> lost(c.k + c.m);
            for (unsigned x = 0; x < c.m; ++x)
                lost[random() % (c.k + c.m)] = true;
            EXPECT_TRUE(word.Rebuild(lost));
        }
    }
}

TEST(ReedSolomon, MoreLossesThanRecoveryShardsCannotRebuild)
{
    CCodeWord word(5, 2, 64, 9);
    std::vector<bool> lost(7);
    lost[0] = lost[3] = lost[6] = true;
    EXPECT_FALSE(word.Rebuild(lost));
    // A shard listed twice among the present ones is no k-th shard.
    const unsigned char present[5] = {1, 2, 4, 5, 5};
    const unsigned char missing[1] = {0};
    unsigned char matrix[5];
    EXPECT_FALSE(BuildDecodeMatrix(5, 2, present, missing, 1, matrix));
}

TEST(ReedSolomon, BuildMethodAgreesWithThePortableLoop)
{
    // Small and full code words; lengths below, at and past a SIMD
    // register's width, and one with a ragged tail.
    const struct {
        unsigned k, m;
        size_t length;
    } cases[] = {{7, 3, 100001}, {1, 1, 1}, {3, 2, 15}, {3, 2, 33}, {254, 2, 4099}, {240, 16, 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k=" << c.k << " m=" << c.m << " length=" << c.length);
        std::vector<std::string> data;
        std::vector<const unsigned char*> in;
        for (unsigned j = 0; j < c.k; ++j)
            data.push_back(RandomBytes(c.length, 40 + j));
        for (unsigned j = 0; j < c.k; ++j)
            in.push_back(reinterpret_cast<const unsigned char*>(data[j].data()));
        std::vector<unsigned char> matrix(c.k * c.m);
        BuildEncodeMatrix(c.k, c.m, matrix.data());
        std::vector<std::string> a(c.m, std::string(c.length, '\x5A')), b = a;
        std::vector<unsigned char*> outA, outB;
        for (unsigned r = 0; r < c.m; ++r) {
            outA.push_back(reinterpret_cast<unsigned char*>(&a[r][0]));
            outB.push_back(reinterpret_cast<unsigned char*>(&b[r][0]));
        }
        ApplyMatrix(matrix.data(), c.m, c.k, in.data(), outA.data(), c.length);
        ApplyMatrixPortable(matrix.data(), c.m, c.k, in.data(), outB.data(), c.length);
        EXPECT_EQ(a, b);
    }
}

#ifdef DRAVIK_HAVE_ISAL
// ISA-L's own Cauchy matrix and encoder give the bytes of ours, and each
// decodes what the other encoded.
TEST(ReedSolomon, IsaLMatrixAndBytesAreOurs)
{
    const unsigned k = 10, m = 4;
    std::vector<unsigned char> isal((k + m) * k), ours(m * k);
    gf_gen_cauchy1_matrix(isal.data(), static_cast<int>(k + m), static_cast<int>(k));
    BuildEncodeMatrix(k, m, ours.data());
    EXPECT_EQ(std::vector<unsigned char>(isal.begin() + k * k, isal.end()), ours);

    std::vector<std::string> data;
    std::vector<unsigned char*> in;
    for (unsigned j = 0; j < k; ++j) {
        data.push_back(RandomBytes(4099, 70 + j));
        in.push_back(reinterpret_cast<unsigned char*>(&data[j][0]));
    }
    std::vector<unsigned char> tables(32 * k * m);
    ec_init_tables(k, m, isal.data() + k * k, tables.data());
    std::vector<std::string> byIsal(m, std::string(4099, '\0')), byOurs = byIsal;
    std::vector<unsigned char*> outIsal, outOurs;
    for (unsigned r = 0; r < m; ++r) {
        outIsal.push_back(reinterpret_cast<unsigned char*>(&byIsal[r][0]));
        outOurs.push_back(reinterpret_cast<unsigned char*>(&byOurs[r][0]));
    }
    ec_encode_data(4099, k, m, tables.data(), in.data(), outIsal.data());
    ApplyMatrixPortable(ours.data(), m, k, in.data(), outOurs.data(), 4099);
    EXPECT_EQ(byIsal, byOurs);

    // Data shards 2 and 7 lost: rebuilt by our decoder from ISA-L's recovery
    // shards, and by ISA-L's kernel with our decoding matrix.
    const unsigned char present[k] = {0, 1, 3, 4, 5, 6, 8, 9, 10, 12};
    const unsigned char lost[2] = {2, 7};
    std::vector<unsigned char> decode(2 * k);
    ASSERT_TRUE(BuildDecodeMatrix(k, m, present, lost, 2, decode.data()));
    std::vector<const unsigned char*> from;
    for (unsigned char s : present)
        from.push_back(reinterpret_cast<const unsigned char*>(s < k ? data[s].data()
                                                                     : byIsal[s - k].data()));
    std::vector<std::string> rebuilt(2, std::string(4099, '\0'));
    std::vector<unsigned char*> to = {reinterpret_cast<unsigned char*>(&rebuilt[0][0]),
                                      reinterpret_cast<unsigned char*>(&rebuilt[1][0])};
    ApplyMatrixPortable(decode.data(), 2, k, from.data(), to.data(), 4099);
    EXPECT_EQ(rebuilt[0], data[2]);
    EXPECT_EQ(rebuilt[1], data[7]);
    std::vector<unsigned char> decodeTables(32 * k * 2);
    ec_init_tables(k, 2, decode.data(), decodeTables.data());
    std::vector<std::string> again(2, std::string(4099, '\0'));
    std::vector<unsigned char*> to2 = {reinterpret_cast<unsigned char*>(&again[0][0]),
                                       reinterpret_cast<unsigned char*>(&again[1][0])};
    ec_encode_data(4099, k, 2, decodeTables.data(), const_cast<unsigned char**>(from.data()),
                   to2.data());
    EXPECT_EQ(again[0], data[2]);
    EXPECT_EQ(again[1], data[7]);
}
#endif

} // namespace
