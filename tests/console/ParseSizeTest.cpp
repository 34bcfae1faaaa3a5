#include "ParseSize.h"

#include <gtest/gtest.h>

TEST(ParseSize, ConvertsSizeTexts)
{
    const struct {
        const char* text;
        unsigned bytes;
        bool lowered;
    } cases[] = {
        // Plain numbers with a unit; "b" means bytes.
        {"10M", 10485760, false},
        {"10 M", 10485760, false},
        {"10MB", 10485760, false},
        {"10m", 10485760, false},
        {"10 mb ", 10485760, false},
        {"720000", 720000, false},
        {"720000b", 720000, false},
        {"720000 B", 720000, false},
        {"2.5k", 2560, false},
        {"2.5K", 2560, false},
        {"2.5kB", 2560, false},
        {"1.44k", 1474, false},
        {"  64k", 65536, false},
        {".5k", 512, false},
        {"5.", 5, false},
        {"0", 0, false},
        // Gigabytes: 4G is the largest chunk, as 4096M is; beyond it the
        // size is lowered to the largest chunk, and said so.
        {"1G", 1073741824, false},
        {"2g", 2147483648u, false},
        {"2GB", 2147483648u, false},
        {"0.5G", 536870912, false},
        {"3.9999G", 4294859921u, false},
        {"4G", 4294967295u, false},
        {"4.5G", 4294967295u, true},
        {"10G", 4294967295u, true},
        {"360G", 4294967295u, true}, // no floppy in gigabytes
        // The media sizes replace the arithmetic.
        {"1.44M", 1457664, false},
        {"1.44m", 1457664, false},
        {"1.449M", 1457664, false},
        {"1.45M", 1520435, false},
        {"1.2M", 1213952, false},
        {"1.2k", 1228, false},
        {"95M", 100431872, false},
        {"95k", 97280, false},
        {"180k", 178176, false},
        {"180M", 178176, false},
        {"180", 178176, false},
        {"360k", 362496, false},
        {"360", 362496, false},
        {"360M", 362496, false},
        {"720k", 730112, false},
        // Beyond 32 bits the largest size, not the wrapped low bits; from
        // above 4 GiB on, lowered.
        {"4095M", 4293918720u, false},
        {"4096M", 4294967295u, false},
        {"4194304k", 4294967295u, false},
        {"4294967296", 4294967295u, false},
        {"4294967297", 4294967295u, true},
        {"4100M", 4294967295u, true},
        {"5000M", 4294967295u, true},
        {"99999999999999999999", 4294967295u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(IsSize(c.text));
        bool lowered = !c.lowered;
        EXPECT_EQ(ParseSize(c.text, &lowered), c.bytes);
        EXPECT_EQ(lowered, c.lowered);
        EXPECT_EQ(ParseSize(c.text), c.bytes);
    }
}

// What is no size is refused, not read as some other size: "+100k" was 100
// bytes, "10x" 10, "1e3k" 1000.
TEST(ParseSize, RefusesWhatIsNoSize)
{
    for (const char* text : {"+100k", "-5", " -5", "abc", "", " ", "k", ".", ".k", "10x", "10G2",
                             "1e3", "1e3k", "1e300", "0x10", "inf", "nan", "1.2.3M", "10Mfoo",
                             "10 M B", "10kbb", "10bb", "1,5M", "10 k x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsSize(text));
        bool lowered = true;
        EXPECT_EQ(ParseSize(text, &lowered), 0u);
        EXPECT_FALSE(lowered);
    }
}
