// The recovery file header: a joiner takes a file only when its header reads
// as the splitter writes it for the set and place it looks for.
#include "RecoveryFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

CRecoveryHeader Written()
{
    CRecoveryHeader header = {};
    header.count = 3;
    header.index = 2;
    header.chunks = 17;
    header.group = 5;
    header.fileCrc = 0xCAFEF00Du;
    header.selfCrc = 0x12345678u;
    header.baseLength = 3;
    std::memcpy(header.base, "big", 3);
    return header;
}

} // namespace

TEST(RecoveryHeader, MatchesOnlyTheHeaderOfItsSetAndPlace)
{
    unsigned char bytes[kMaxRecoveryHeader];
    Written().Encode(bytes);
    CRecoveryHeader want = Written();
    want.chunks = 0;
    want.selfCrc = 0;
    ASSERT_TRUE(want.Matches(bytes, "big.007"));
    EXPECT_EQ(want.chunks, 17u);
    EXPECT_EQ(want.selfCrc, 0x12345678u);

    const struct {
        const char* what;
        std::function<void(CRecoveryHeader&, unsigned char*)> change;
        const char* name;
    } cases[] = {
        {"another N", [](CRecoveryHeader& h, unsigned char*) { h.count = 2; }, "big.007"},
        {"another number", [](CRecoveryHeader& h, unsigned char*) { h.index = 1; }, "big.007"},
        {"another group", [](CRecoveryHeader& h, unsigned char*) { h.group = 4; }, "big.007"},
        {"another split", [](CRecoveryHeader& h, unsigned char*) { h.fileCrc ^= 1; }, "big.007"},
        {"another base name", [](CRecoveryHeader&, unsigned char*) {}, "bag.007"},
        {"a longer base name", [](CRecoveryHeader& h, unsigned char*) { h.baseLength = 4; }, "big..007"},
        {"no magic", [](CRecoveryHeader&, unsigned char* b) { b[1] = 'X'; }, "big.007"},
    };
    for (const auto& c : cases) {
        unsigned char changed[kMaxRecoveryHeader];
        std::memcpy(changed, bytes, sizeof changed);
        CRecoveryHeader header = Written();
        c.change(header, changed);
        EXPECT_FALSE(header.Matches(changed, c.name)) << c.what;
    }
}
