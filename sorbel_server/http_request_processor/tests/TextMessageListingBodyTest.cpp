/*
 * Compares listing pages with a reference document made by serializing one complete JSON object.
 * The first test varies the kind of listing and the content and expects identical bytes in both
 * directions. The second varies the byte bound and expects the right messages to be dropped, then
 * rebuilds the reference from just the messages kept. Both rely on the same helpers, so a change
 * in how a message becomes JSON moves the reference along with it, and only differences in the
 * page writing show up.
 */
#include "impl/handlers/text_message/TextMessageListingBody.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"

#include "Attachment.h"
#include "AttachmentSet.h"
#include "TextMessage.h"
#include "TextMessageProperties.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <string>

using namespace http_request_processor_impl;

namespace {

using Direction = TextMessageListingBody::Direction;
using Kind = TextMessageListingBody::Kind;

// The last two values follow from the id: id 2 gives 1700000000002 and 1700000000102. Messages
// with equal text thus still differ, yet for ids 1 to 9 these numbers keep the same length. The
// properties are filled in whatever the type.
TextMessage listingBodyMessage(qint64 textMessageId, const QString &text, qint64 parentId = 0,
    TextMessageType type = TextMessageType::Regular)
{
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(3, 1700000000003);
    properties.m_issueAssignees = {3, 4};
    properties.m_dateTimeDuration = DateTimeDuration(5000, 600);
    return TextMessage(textMessageId, 3, 20, parentId, type, TextMarkupType::TextPlain, text, properties,
        1700000000000 + textMessageId, 1700000000100 + textMessageId);
}

// The first name needs JSON escapes for a quote and a control character and also holds a non-ASCII
// letter; the second is plain and comes with an empty byte array.
AttachmentSet listingBodyAttachments()
{
    return AttachmentSet(QList<Attachment> {
        Attachment(501, 2, 20, AttachmentState::ReadyForDownloadFromServerToClient,
            QStringLiteral("n\"\x01\xe9.txt"), 12, QByteArray::fromHex("0a0b"), AttachmentProperties(), 1, 2),
        Attachment(502, 2, 20, AttachmentState::UploadFromClientToServerInProgress, QStringLiteral("b"), 1,
            QByteArray(), AttachmentProperties(), 1, 2),
    });
}

// The document as the whole object has always been written.
QByteArray listingBodyWholeDocument(Kind kind, const QList<TextMessage> &textMessages,
    const AttachmentSet &attachments, const QMap<qint64, qint32> &commentCounts)
{
    QJsonArray messages;
    for (const TextMessage &textMessage : textMessages)
        messages.append(textMessageToJsonObject(
            textMessage, attachments, commentCounts.value(textMessage.textMessageId(), 0)));
    // QJsonObject keeps its keys sorted, so the order of these inserts has no effect on the bytes
    // written.
    QJsonObject body;
    body.insert(QStringLiteral("roomId"), 20);
    // The tests hand the body under test a parent id for room listings too; the key must appear
    // for comment listings alone.
    if (kind == Kind::CommentListing)
        body.insert(QStringLiteral("parentMessageId"), 9);
    body.insert(QStringLiteral("messages"), messages);
    return JsonResponse(body).toByteArray();
}

// Where two documents first differ, and their sizes; "same" when they are equal.
std::string listingBodyDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return "same";
    qsizetype at = 0;
    // If one document is a prefix of the other, the loop stops at the shorter size: for "abc" and
    // "abcd" it reports byte 3, with nothing left to show of the first.
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    return "differ at byte " + std::to_string(at) + " (sizes " + std::to_string(actual.size()) + " and "
        + std::to_string(expected.size()) + "): " + actual.mid(at, 40).toStdString() + " | "
        + expected.mid(at, 40).toStdString();
}

QList<qint64> listingBodyIds(const QByteArray &document)
{
    QList<qint64> ids;
    // A document that does not parse gives an empty list, which matches none of the bound cases,
    // since each expects at least one id.
    const QJsonObject object = QJsonDocument::fromJson(document).object();
    for (const QJsonValue &message : object.value(QStringLiteral("messages")).toArray())
        ids.append(message.toObject().value(QStringLiteral("messageId")).toInteger());
    return ids;
}

} // namespace

// Pages within the bound are written byte for byte as the whole document: escapes, non-ASCII
// text, lone surrogates, nested objects and arrays (empty ones too) at the messages' depth.
TEST(TextMessageListingBodyTest, PagesWithinTheBoundAreTheWholeDocumentByteForByte)
{
    // The space after \x1f is needed: a hex escape takes in every hex digit that follows it.
    QString awkward = QStringLiteral("\x01\x1f line\nbreak \"quoted\" back\\slash \x7f \u00e9 \u2028 ");
    // Appended as a QChar because a string literal cannot name a surrogate by a universal
    // character name. The emoji added next begins with another high surrogate, 0xD83D, so 0xD800
    // stays unpaired.
    awkward.append(QChar(0xd800));
    awkward.append(QStringLiteral("\U0001F600"));
    const QList<TextMessage> messages = {
        listingBodyMessage(1, QString()),
        listingBodyMessage(2, awkward),
        listingBodyMessage(3, QStringLiteral("issue"), 0, TextMessageType::Issue),
        listingBodyMessage(4, QStringLiteral("meeting"), 0, TextMessageType::Meeting),
    };
    // Only message 2 has an entry; the reference writes 0 for the others.
    const QMap<qint64, qint32> commentCounts {{2, 5}};
    struct Case
    {
        const char *name;
        Kind kind;
        QList<TextMessage> messages;
    };
    const QList<Case> cases = {
        {"empty room listing", Kind::RoomListing, {}},
        {"empty comment listing", Kind::CommentListing, {}},
        {"one message", Kind::RoomListing, {messages[1]}},
        {"room listing", Kind::RoomListing, messages},
        {"comment listing", Kind::CommentListing, messages},
    };
    for (const Case &page : cases) {
        const QByteArray expected
            = listingBodyWholeDocument(page.kind, page.messages, listingBodyAttachments(), commentCounts);
        // One body serves both directions, so building a page must leave it fit to be built from
        // again.
        const TextMessageListingBody body(
            page.kind, 20, 9, page.messages, listingBodyAttachments(), commentCounts);
        for (const Direction direction : {Direction::Forward, Direction::Backward}) {
            const TextMessageListingBody::Page built = body.build(direction);
            // Comparing against "same" makes a failure print the first differing bytes instead of
            // two whole documents.
            EXPECT_EQ(listingBodyDifference(built.document, expected), "same") << page.name;
            EXPECT_EQ(built.messageCount, page.messages.size()) << page.name;
        }
    }
}

// The bound counts the bytes as written: escapes (six bytes for U+0001) and indentation. The
// page ends at the bound on the boundary side, and a message alone above it is still sent.
TEST(TextMessageListingBodyTest, TheBoundEndsThePageOnTheBoundarySide)
{
    EXPECT_EQ(TextMessageListingBody::MaxDocumentBytes, 1048576);

    // 1,000 units of U+0001 are 6,000 bytes written.
    const QString controls(1000, QChar(1));
    QList<TextMessage> messages;
    for (qint64 id = 1; id <= 5; ++id)
        messages.append(listingBodyMessage(id, controls));
    const TextMessageListingBody body(Kind::RoomListing, 20, 0, messages, AttachmentSet(), {});
    // Measured on ids 1 to 3, but it holds for ids 3 to 5 as well: the texts are equal and the ids
    // have one digit each, so the same bound serves both directions.
    const qint64 threeMessages
        = listingBodyWholeDocument(Kind::RoomListing, messages.mid(0, 3), {}, {}).size();
    // Makes sure the escapes are in the measured size: at one byte per control character the three
    // texts would add only 3,000 bytes, not 18,000.
    ASSERT_GT(threeMessages, 3 * 6000);

    struct Case
    {
        Direction direction;
        qint64 bound;
        QList<qint64> ids;
    };
    // The exact size keeps three messages and one byte less drops the one farthest from the
    // starting end: id 3 going forward, id 3 of 3 to 5 going backward. A bound of 100 is below
    // even one message, which is sent all the same. Backward pages still list their ids in
    // ascending order.
    const QList<Case> cases = {
        {Direction::Forward, threeMessages, {1, 2, 3}},
        {Direction::Forward, threeMessages - 1, {1, 2}},
        {Direction::Backward, threeMessages, {3, 4, 5}},
        {Direction::Backward, threeMessages - 1, {4, 5}},
        {Direction::Forward, 100, {1}},
        {Direction::Backward, 100, {5}},
        {Direction::Forward, TextMessageListingBody::MaxDocumentBytes, {1, 2, 3, 4, 5}},
    };
    for (const Case &page : cases) {
        const TextMessageListingBody::Page built = body.build(page.direction, page.bound);
        EXPECT_EQ(listingBodyIds(built.document), page.ids) << page.bound;
        EXPECT_EQ(built.messageCount, page.ids.size());
        // A page of one message is left out of this check because it may exceed the bound, as in
        // the cases with 100.
        if (page.ids.size() > 1) {
            EXPECT_LE(built.document.size(), page.bound);
        }
        // What is sent is the whole document of the messages taken.
        QList<TextMessage> taken;
        // The ids run from 1 without gaps, so id - 1 is the message's index in the list.
        for (const qint64 id : page.ids)
            taken.append(messages.at(id - 1));
        EXPECT_EQ(
            listingBodyDifference(built.document, listingBodyWholeDocument(Kind::RoomListing, taken, {}, {})),
            "same");
    }
}
