/*
 * Checks that DataLayerException keeps a location and a message, joins both in toString and gives
 * only the message, as UTF-8, through what. It must also work when caught as std::exception and
 * when copied.
 */
#include "exceptions/DataLayerException.h"

#include <gtest/gtest.h>

TEST(DataLayerExceptionTest, PrintsWhereAndMessage)
{
    // The rows cover plain text, two empty strings, which leave the separators in place, and
    // characters beyond ASCII, including one that needs a surrogate pair in QString and four bytes
    // in UTF-8.
    const struct
    {
        QString where;
        QString what;
        QString printed;
    } cases[] = {
        {QStringLiteral("SQLiteStatement::exec:120"),
            QStringLiteral("no such table: USER; SELECT * FROM USER"),
            QStringLiteral(
                "DataLayerException at SQLiteStatement::exec:120 - no such table: USER; SELECT * FROM USER")},
        {QString(), QString(), QStringLiteral("DataLayerException at  - ")},
        {QStringLiteral("StorageImpl::open:7"), QStringLiteral("Größe \u65e5\u672c \U0001F600"),
            QStringLiteral("DataLayerException at StorageImpl::open:7 - Größe \u65e5\u672c \U0001F600")},
    };
    for (const auto &c : cases) {
        const DataLayerException exception(c.where, c.what);
        EXPECT_EQ(exception.toString(), c.printed);
        EXPECT_EQ(QByteArray(exception.what()), c.what.toUtf8());
        EXPECT_EQ(exception.where(), c.where);
    }
}

TEST(DataLayerExceptionTest, IsCaughtAsStandardExceptionAndCopiesKeepTheTexts)
{
    try {
        throw DataLayerException(QStringLiteral("SQLiteDatabase::open:42"), QStringLiteral("unable to open"));
    } catch (const std::exception &caught) {
        EXPECT_STREQ(caught.what(), "unable to open");
        const auto *dataLayer = dynamic_cast<const DataLayerException *>(&caught);
        ASSERT_NE(dataLayer, nullptr);
        // The copy is printed in place of the caught object, to show that both texts travel with
        // it.
        const DataLayerException copy = *dataLayer;
        EXPECT_EQ(copy.toString(),
            QStringLiteral("DataLayerException at SQLiteDatabase::open:42 - unable to open"));
    }
}
