/*
 * Formats millisecond counts since the epoch while the default locale is German and the zone
 * variable names Tokyo, and expects English names and UTC times, also for a count below zero.
 */
#include <gtest/gtest.h>

#include "prime/DateTimeUtil.h"

#include <QLocale>

TEST(DateTimeUtil, WritesUtcWhateverTheZoneAndLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(DateTimeUtil::utcMillisToString(0, "MMM d, yyyy HH:mm:ss"), "Jan 1, 1970 00:00:00");
    EXPECT_EQ(DateTimeUtil::utcMillisToString(1700000000123LL, "dddd yyyy-MM-dd HH:mm:ss.zzz"),
        "Tuesday 2023-11-14 22:13:20.123");
    EXPECT_EQ(DateTimeUtil::utcMillisToString(-1, "yyyy-MM-dd HH:mm:ss.zzz"), "1969-12-31 23:59:59.999");
    qunsetenv("TZ");
    QLocale::setDefault(saved);
}
