/*
 * Checks the cut and the HTML conversion of push bodies with fixed inputs and their exact results;
 * neither needs an engine or a message.
 */
#include "payload/PushNotificationBodyText.h"

#include "test_support/QtPrinters.h"

#include <QList>

#include <gtest/gtest.h>

TEST(PushNotificationBodyTextTest, CutsAt256UnitsWithoutSplittingACharacterOrAMention)
{
    // The 250 units and a space put the mention's start at index 251, inside the limit, and its
    // end at 262, beyond it. In the last case "@user#7 " takes 8 units, which leaves 248 for the
    // rest.
    const QString x250(250, QLatin1Char('x'));
    struct Case
    {
        const char *name;
        QString text;
        QString cut;
    };
    const QList<Case> cases = {
        {"short", "short", "short"},
        {"exactly 256", QString(256, QLatin1Char('a')), QString(256, QLatin1Char('a'))},
        {"longer", QString(300, QLatin1Char('a')), QString(256, QLatin1Char('a'))},
        // U+1F600 as units 256 and 257: the whole pair goes.
        {"surrogate pair", QString(255, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600b"),
            QString(255, QLatin1Char('a'))},
        // "@user#12345" from unit 252 to 262: cut before it, not into a shorter id.
        {"mention across the cut", x250 + " @user#12345 end", x250 + " "},
        {"mention before the cut", "@user#7 " + x250, "@user#7 " + x250.left(248)},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(PushNotificationBodyText::cut(testCase.text), testCase.cut) << testCase.name;
}

TEST(PushNotificationBodyTextTest, MarkupIsStrippedAndCharacterReferencesDecoded)
{
    // The expected text starts and ends with a space where the tags stood. "&bogus;" is no known
    // name, and "&#0;" is a control character, so both stay as written.
    EXPECT_EQ(PushNotificationBodyText::htmlToPlainText(
                  "<p>Tom &amp; Jerry&nbsp;&lt;3 &#233;&#x1F600; &bogus; &#0;</p>"),
        QString::fromUtf8(" Tom & Jerry <3 é😀 &bogus; &#0; "));
}
