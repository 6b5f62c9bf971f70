#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "AttachmentSet.h"
#include "TextMessage.h"
#include "core/TextMessageSerializer.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

using network_message_processor_impl::TextMessageResponseBudget;

TextMessage budgetTestMessage(const QString &text, const TextMessageProperties &properties = {})
{
    return TextMessage(
        7, 1, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, properties, 1000, 1000);
}

// With a bound on the texts, a message is counted without its text being written out: never
// below its form as written (or a frame could be overfilled), and never above three bytes of
// UTF-8 per unit of text.
TEST(TextMessageResponseBudgetTest, ABoundedCountIsNeverBelowTheWrittenForm)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"empty", QString()},
        {"ASCII", QStringLiteral("plain words")},
        {"control characters", QString(1000, QChar(1))},
        {"two-byte characters", QString(100, QChar(0x00E9))},
        {"three-byte characters", QString(100, QChar(0x20AC))},
        {"surrogate pairs", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
        {"a lone surrogate", QString(1, QChar(0xD800))},
    };
    // Read marks, assignees and a reply make the properties' form longer.
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps = {{1, 1000}, {2, 2000}, {3, 3000}};
    properties.m_issueAssignees = {1, 2};
    properties.m_repliedToTextMessageId = 5;
    for (const Case &c : cases) {
        for (const bool withProperties : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withProperties ? ", with properties" : ""));
            const TextMessage message
                = budgetTestMessage(c.text, withProperties ? properties : TextMessageProperties());
            TextMessageResponseBudget written;
            ASSERT_TRUE(written.tryAdd(message, AttachmentSet()));
            TextMessageResponseBudget bounded;
            bounded.setTextUnitBound(1048576);
            ASSERT_TRUE(bounded.tryAdd(message, AttachmentSet()));
            EXPECT_GE(bounded.usedBytes(), written.usedBytes());
            EXPECT_LE(bounded.usedBytes(), written.usedBytes() + 2 * c.text.size());
        }
    }
}

// The bound on the texts lets the first message through whatever its size, then counts each
// further message as its text's units and 128 bytes, and stops at the first that would pass it;
// once no message could fit, the bound says so. Without a bound only the frame's budget counts.
TEST(TextMessageResponseBudgetTest, TheTextBoundLetsTheFirstMessageThroughThenStops)
{
    TextMessageResponseBudget budget;
    budget.setTextUnitBound(100);
    EXPECT_TRUE(budget.tryAdd(budgetTestMessage(QString(150, QLatin1Char('a'))), AttachmentSet()));
    EXPECT_TRUE(budget.isTextBoundReached());
    EXPECT_FALSE(budget.tryAdd(budgetTestMessage(QString()), AttachmentSet()));
    EXPECT_EQ(budget.count(), 1);

    // 60 + 128 and 40 + 128 units fill a bound of 356 exactly.
    TextMessageResponseBudget fits;
    fits.setTextUnitBound(356);
    EXPECT_TRUE(fits.tryAdd(budgetTestMessage(QString(60, QLatin1Char('a'))), AttachmentSet()));
    EXPECT_FALSE(fits.isTextBoundReached());
    EXPECT_TRUE(fits.tryAdd(budgetTestMessage(QString(40, QLatin1Char('a'))), AttachmentSet()));
    EXPECT_EQ(fits.usedTextUnits(), 356);
    EXPECT_TRUE(fits.isTextBoundReached());
    EXPECT_FALSE(fits.tryAdd(budgetTestMessage(QString()), AttachmentSet()));

    TextMessageResponseBudget unbounded;
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(unbounded.tryAdd(budgetTestMessage(QString(150, QLatin1Char('a'))), AttachmentSet()));
    EXPECT_FALSE(unbounded.isTextBoundReached());
}

} // namespace
