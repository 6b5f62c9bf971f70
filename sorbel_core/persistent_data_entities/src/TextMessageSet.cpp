/*
 * Keeps messages in a list ordered by id, using the shared sorted-list helpers for ordering,
 * lookup and insertion. Each helper call gets the same key function, because the binary search
 * works only on a list sorted by that key.
 */
#include "TextMessageSet.h"

#include "SortedEntityList.h"
#include "prime/StringUtil.h"

#include <QStringList>

namespace {

qint64 textMessageKeyOf(const TextMessage &textMessage)
{
    return textMessage.textMessageId();
}

} // namespace

TextMessageSet::TextMessageSet(const QList<TextMessage> &textMessages)
    : m_textMessages(textMessages)
{
    // For duplicate ids the first message in the given list stays: ids 7, 5, 7 become 5 and the
    // first 7. insert does the opposite and keeps the newcomer.
    sorted_entity_list::sortAndKeepOnePerKey(&m_textMessages, textMessageKeyOf);
}

void TextMessageSet::insert(const TextMessage &textMessage)
{
    sorted_entity_list::insertOrReplace(&m_textMessages, textMessage, textMessageKeyOf);
}

TextMessage TextMessageSet::textMessageByTextMessageId(qint64 textMessageId) const
{
    const qsizetype index = sorted_entity_list::indexOf(m_textMessages, textMessageId, textMessageKeyOf);
    // Returns a copy, so changing it does not affect the set until it is inserted again.
    return index < 0 ? TextMessage() : m_textMessages.at(index);
}

FlatSet<qint64> TextMessageSet::textMessageIds() const
{
    QList<qint64> ids;
    ids.reserve(m_textMessages.size());
    for (const TextMessage &textMessage : m_textMessages)
        ids.append(textMessage.textMessageId());
    return FlatSet<qint64>(ids);
}

QString TextMessageSet::toString() const
{
    QStringList texts;
    texts.reserve(m_textMessages.size());
    for (const TextMessage &textMessage : m_textMessages)
        texts.append(textMessage.toString());
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
