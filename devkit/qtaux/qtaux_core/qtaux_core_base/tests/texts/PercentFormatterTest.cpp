/*
 * Checks PercentFormatter::format(), which prints part / total as a percentage, normally with two
 * decimals. A table of cases covers rounding, negative shares and a total of zero; a separate test
 * covers quotients too large for an int or not a number.
 */
#include <gtest/gtest.h>

#include "texts/PercentFormatter.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct PercentCase
{
    double part;
    double total;
    const char *expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a case as "1/3" rather
// than as raw bytes.
void PrintTo(const PercentCase &c, std::ostream *os)
{
    *os << c.part << "/" << c.total;
}

class PercentFormatterTest : public testing::TestWithParam<PercentCase>
{
};

TEST_P(PercentFormatterTest, Formats)
{
    const PercentCase &c = GetParam();
    EXPECT_EQ(PercentFormatter::format(c.part, c.total), QString::fromLatin1(c.expected))
        << c.part << " / " << c.total;
}

// A total of 0 gives 00.00% even for a NaN part. 123.4567 of 1 is 12345.67 percent, but six
// significant digits leave 12345.7, padded to 12345.70%.
INSTANTIATE_TEST_SUITE_P(Shares, PercentFormatterTest,
    testing::Values(PercentCase {1, 3, "33.33%"}, PercentCase {2, 3, "66.67%"}, PercentCase {1, 2, "50.00%"},
        PercentCase {1, 8, "12.50%"}, PercentCase {0, 5, "0.00%"}, PercentCase {5, 5, "100.00%"},
        PercentCase {-1, 2, "-50.00%"}, PercentCase {-1, 3, "-33.33%"}, PercentCase {1, 2000, "0.05%"},
        PercentCase {1, 200, "0.50%"}, PercentCase {123.4567, 1, "12345.70%"}, PercentCase {7, 0, "00.00%"},
        PercentCase {std::numeric_limits<double>::quiet_NaN(), 0, "00.00%"}));

TEST(PercentFormatter, ValuesWithoutIntRepresentationBecomeTheSmallestInt)
{
    // The smallest int divided by 100 has six significant digits in scientific notation.
    EXPECT_EQ(PercentFormatter::format(std::numeric_limits<double>::quiet_NaN(), 1), "-2.14748e+07%");
    // -2147483648 / 100 = -21474836.48, which six significant digits turn into -2.14748e+07.
    EXPECT_EQ(PercentFormatter::format(1e12, 1), "-2.14748e+07%");
    EXPECT_EQ(PercentFormatter::format(1, std::numeric_limits<double>::quiet_NaN()), "-2.14748e+07%");
}

} // namespace
