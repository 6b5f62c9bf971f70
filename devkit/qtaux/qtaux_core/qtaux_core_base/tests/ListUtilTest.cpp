/*
 * Checks that a list is sorted in ascending order and freed of repeats in place.
 */
#include <gtest/gtest.h>

#include "prime/ListUtil.h"

TEST(ListUtil, SortsAndRemovesDuplicates)
{
    QList<qint64> ids {5, -1, 5, 3, -1};
    ListUtil::sortAndRemoveDuplicates(&ids);
    EXPECT_EQ(ids, (QList<qint64> {-1, 3, 5}));

    QList<qint64> empty;
    ListUtil::sortAndRemoveDuplicates(&empty);
    EXPECT_TRUE(empty.isEmpty());

    // Comparing by subtraction would overflow between these two ends of the range and could order
    // them wrongly.
    QList<qint64> extremes {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 0};
    ListUtil::sortAndRemoveDuplicates(&extremes);
    EXPECT_EQ(extremes,
        (QList<qint64> {std::numeric_limits<qint64>::min(), 0, std::numeric_limits<qint64>::max()}));
}
