#pragma once

#include "FlatSet.h"
#include "TextMessage.h"

#include <QList>
#include <QString>

// Text messages sorted ascending by id, at most one per id.
class TextMessageSet
{
public:
    using const_iterator = QList<TextMessage>::const_iterator;

    TextMessageSet() = default;
    // The list's messages sorted by id, one per id.
    explicit TextMessageSet(const QList<TextMessage> &textMessages);

    // Inserts the message, replacing the message with the same id.
    void insert(const TextMessage &textMessage);
    // The message with the id, or the null message.
    TextMessage textMessageByTextMessageId(qint64 textMessageId) const;
    FlatSet<qint64> textMessageIds() const;

    qsizetype size() const { return m_textMessages.size(); }
    bool isEmpty() const { return m_textMessages.isEmpty(); }
    const TextMessage &at(qsizetype index) const { return m_textMessages.at(index); }
    const_iterator begin() const { return m_textMessages.cbegin(); }
    const_iterator end() const { return m_textMessages.cend(); }
    const QList<TextMessage> &textMessages() const { return m_textMessages; }

    // TextMessageSet[<message>, <message>] with every message's full print form.
    QString toString() const;

    friend bool operator==(const TextMessageSet &a, const TextMessageSet &b)
    {
        return a.m_textMessages == b.m_textMessages;
    }
    friend bool operator!=(const TextMessageSet &a, const TextMessageSet &b) { return !(a == b); }

private:
    QList<TextMessage> m_textMessages;
};
