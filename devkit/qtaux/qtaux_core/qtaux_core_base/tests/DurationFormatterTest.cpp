/*
 * Compares formatted millisecond counts with fixed texts: output starts at the largest unit that
 * isn't zero and keeps the smaller ones even at zero, while a count of zero gives an empty text.
 */
#include <gtest/gtest.h>

#include "prime/DurationFormatter.h"

TEST(DurationFormatter, FormatsTheVectors)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, ""},
        {500, "500z"},
        {1000, "1s:0z"},
        {61001, "1m:1s:1z"},
        {3600000, "1h:0m:0s:0z"},
        {90061001, "1d:1h:1m:1s:1z"},
        {86400000, "1d:0h:0m:0s:0z"},
        {-1500, "-1s:500z"},
        {std::numeric_limits<qint64>::max(), "106751991167d:7h:12m:55s:807z"},
        {std::numeric_limits<qint64>::min(), "-106751991167d:7h:12m:55s:808z"},
    };
    for (const auto &[milliseconds, text] : cases) {
        EXPECT_EQ(DurationFormatter::format(milliseconds), text) << milliseconds;
    }
}
