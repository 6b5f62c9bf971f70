/*
 * Creates the configured number of messages one by one, with created times that run evenly from a
 * year ago up to now. Each message gets its times and a room, then readers, perhaps a parent, a
 * sender and perhaps issue data, before it goes to the engine. Two lists per room carry state from
 * message to message: the recent top-level ids and the ids already discussed, from which parents
 * are chosen. Room ids are read in the constructor, but members anew for each message.
 */
#include "impl/TextMessagePopulator.h"

#include "Engine.h"
#include "IssueStatus.h"
#include "IssueType.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "TextMarkupType.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
#include "UserToRoomRelationEngine.h"
#include "impl/PopulatorRandom.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextSource.h"
#include "prime/RandomUtil.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>

namespace initial_data_filler_impl {

// The shuffle decides which rooms become busy, because randomRoomId favours the front of this
// list.
TextMessagePopulator::TextMessagePopulator(TestDataFillerContext *context)
    : Populator(context, QStringLiteral("text messages"), context->timings().textMessageStepIntervalMillis,
        FinalProgressLine::Skipped)
    , m_roomIds(shuffled(context->engine()->roomEngine()->allRooms().roomIds().values()))
{
    progress() = newProgress(context->config().totalNumberOfTextMessages());
}

// Defined here because TextSource is only declared in the header, and the unique_ptr needs the
// complete type to delete it.
TextMessagePopulator::~TextMessagePopulator() = default;

void TextMessagePopulator::connectStepSlot(GreenTimer *timer)
{
    connect(timer, &GreenTimer::timeout, this, &TextMessagePopulator::createNextTextMessages);
}

void TextMessagePopulator::createNextTextMessages()
{
    createNextItems();
}

void TextMessagePopulator::prepare()
{
    if (m_roomIds.isEmpty() && context()->config().totalNumberOfTextMessages() > 0) {
        // Nowhere to write: the populator finishes at its first step.
        qCritical() << "No rooms to create text messages in; no text message is created";
        return;
    }
    // After the early return above the source stays null. isFinished is true in that case, and
    // createNextItem, which uses the source unchecked, must not run.
    m_textSource = std::make_unique<TextSource>(context()->config().textsDirs());
}

bool TextMessagePopulator::isFinished() const
{
    return m_roomIds.isEmpty() || m_messageCount >= context()->config().totalNumberOfTextMessages();
}

void TextMessagePopulator::createNextItem()
{
    // Counted before the message is made, so the count runs from 1 to the total and the last
    // message is dated now.
    ++m_messageCount;
    createTextMessage(m_textSource->nextText());
}

void TextMessagePopulator::createTextMessage(const QString &text)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const double total = context()->config().totalNumberOfTextMessages();
    // With 4 messages in all, the first is dated 273.75 days back (three quarters of the span) and
    // the fourth now.
    const qint64 createdUtcMillis
        = now - static_cast<qint64>((1.0 - m_messageCount / total) * static_cast<double>(HistoryMillis));
    const auto randomEditDelay = [] {
        // Scales a 32-bit draw to a delay from 0 to just below the maximum: 0x80000000 gives 3.5
        // days. The product stays below 2^62 and so fits 64 bits.
        return static_cast<qint64>(
            (static_cast<quint64>(QRandomGenerator::global()->generate()) * MaxEditDelayMillis) >> 32);
    };
    qint64 lastEditedUtcMillis = createdUtcMillis;
    if (RandomUtil::chance(0.2))
        lastEditedUtcMillis += randomEditDelay();
    // Starting from the edit time keeps the order created, edited, modified.
    qint64 lastModifiedUtcMillis = lastEditedUtcMillis;
    if (RandomUtil::chance(0.2))
        lastModifiedUtcMillis += randomEditDelay();

    const qint64 roomId = randomRoomId();
    TextMessageProperties properties;
    properties.m_lastEditedUtcMillis = lastEditedUtcMillis;

    Engine *engine = context()->engine();
    const QList<qint64> memberIds = engine->userToRoomRelationEngine()->userIdsByRoomId(roomId).values();
    const qint64 now2 = QDateTime::currentMSecsSinceEpoch();
    // Read times end an hour after creation or now, whichever is earlier: a message from ten
    // minutes ago leaves a span of 600000 ms. The lower bound keeps the span at 1 or more even
    // when the message is dated this very millisecond.
    const qint64 readLimit
        = std::max(createdUtcMillis + 1, std::min(createdUtcMillis + MaxReadDelayMillis, now2));
    for (const qint64 memberId : memberIds) {
        if (RandomUtil::chance(0.1))
            continue;
        properties.m_textMessageReadTimestamps.insert(
            memberId, createdUtcMillis + randomIndex(readLimit - createdUtcMillis));
    }

    // Chosen before this message's own id is remembered, so it cannot become its own parent. The
    // result can be 0 even when a reply was wanted.
    const qint64 parentTextMessageId = RandomUtil::chance(0.5) ? randomParentTextMessageId(roomId) : 0;
    const QList<qint64> senders = randomRoomMemberIds(roomId, 1, 1);
    // A room without members gives no sender, and the id is then -1.
    const qint64 senderId = senders.isEmpty() ? -1 : senders.first();

    TextMessage textMessage(engine->textMessageEngine()->nextTextMessageId(), senderId, roomId,
        parentTextMessageId, TextMessageType::Regular, TextMarkupType::TextPlain, text, properties,
        createdUtcMillis, lastModifiedUtcMillis);
    // Only top-level ids are remembered as possible parents, so replies get no replies and
    // discussions stay one level deep.
    if (parentTextMessageId == 0) {
        rememberTopLevelTextMessageId(roomId, textMessage.textMessageId());
        if (RandomUtil::chance(0.2)) {
            textMessage.setTextMessageType(TextMessageType::Issue);
            const FlatSet<IssueType> &issueTypes = IssueType::allValues();
            properties.m_issueType = issueTypes.at(randomIndex(issueTypes.size()));
            const FlatSet<IssueStatus> &issueStatuses = IssueStatus::allValues();
            properties.m_issueStatus = issueStatuses.at(randomIndex(issueStatuses.size()));
            properties.m_issueAssignees = randomRoomMemberIds(roomId, 0, 5);
            // The message was constructed before the issue fields were filled in, so the
            // properties have to be set again.
            textMessage.setProperties(properties);
        }
    }
    engine->textMessageEngine()->createTextMessage(textMessage);
}

qint64 TextMessagePopulator::randomRoomId() const
{
    const double fraction = randomFraction();
    // Cubing pushes the index to the front: with 1000 rooms, half of the draws are below 0.5 and
    // land below index 125. The fraction is below 1, so the index stays inside a non-empty list.
    const int index = static_cast<int>(m_roomIds.size() * fraction * fraction * fraction);
    return m_roomIds.at(index);
}

QList<qint64> TextMessagePopulator::randomRoomMemberIds(qint64 roomId, qint32 minimum, qint32 maximum) const
{
    if (maximum <= 0)
        return {};
    QList<qint64> members = context()->engine()->userToRoomRelationEngine()->userIdsByRoomId(roomId).values();
    if (members.isEmpty())
        return {};
    const qint32 count = randomCount(minimum, maximum);
    QList<qint64> result;
    // Taking members out of the copy prevents choosing one twice. A count of 4 in a room of 2 ends
    // with both members.
    while (result.size() < count && !members.isEmpty())
        result.append(members.takeAt(randomIndex(members.size())));
    std::sort(result.begin(), result.end());
    return result;
}

void TextMessagePopulator::rememberTopLevelTextMessageId(qint64 roomId, qint64 textMessageId)
{
    QList<qint64> &recent = m_recentTopLevelTextMessageIds[roomId];
    recent.append(textMessageId);
    // Ids are appended in creation order, so the oldest leave first.
    while (recent.size() > MaxRecentTopLevelMessages)
        recent.removeFirst();
}

qint64 TextMessagePopulator::randomParentTextMessageId(qint64 roomId)
{
    const QList<qint64> recent = m_recentTopLevelTextMessageIds.value(roomId);
    QList<qint64> &discussed = m_discussedTextMessageIds[roomId];
    // Nine in ten replies go to a message already under discussion, which makes threads grow.
    // While there is none, only the remaining tenth can start one.
    const QList<qint64> &chosen = RandomUtil::chance(0.1) ? recent : discussed;
    if (chosen.isEmpty())
        return 0;
    // An id enters the discussed list only after being in the recent one, which is never trimmed
    // to nothing, so recent has an element here whichever list was chosen.
    qint64 textMessageId = chosen.at(randomIndex(chosen.size()));
    // A discussed message that has left the recent ones gives way to a recent one.
    if (!recent.contains(textMessageId))
        textMessageId = recent.at(randomIndex(recent.size()));
    if (discussed.contains(textMessageId))
        return textMessageId;
    discussed.append(textMessageId);
    while (discussed.size() > MaxDiscussedMessages)
        discussed.removeFirst();
    return textMessageId;
}

} // namespace initial_data_filler_impl
