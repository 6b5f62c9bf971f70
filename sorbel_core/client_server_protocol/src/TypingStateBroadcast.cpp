/*
 * Converts a typing notice between its fields and an argument list whose order is fixed by
 * position. fromArgs accepts lists from before the two trailing ids existed, while toArgs writes
 * the full five elements, so a short list that is decoded and encoded again comes out longer. A
 * list that does not fit yields the null broadcast, and the null flag itself is not written.
 */
#include "TypingStateBroadcast.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TypingStateBroadcast::TypingStateBroadcast()
    : NetworkMessage(NetworkMessageType::TypingStateBroadcast, true)
{ }

TypingStateBroadcast::TypingStateBroadcast(
    qint64 userId, qint64 roomId, bool isTyping, qint64 editingTextMessageId, qint64 extraId)
    : NetworkMessage(NetworkMessageType::TypingStateBroadcast, false)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_isTyping(isTyping)
    , m_editingTextMessageId(editingTextMessageId)
    , m_extraId(extraId)
{ }

TypingStateBroadcast TypingStateBroadcast::fromArgs(const ArgList &args)
{
    constexpr qsizetype editingTextMessageIdIndex = 3;
    constexpr qsizetype extraIdIndex = 4;
    qint64 userId = 0;
    qint64 roomId = 0;
    bool isTyping = false;
    // This start value survives when the list ends early: three elements leave both trailing ids
    // at -1, four leave just extraId at -1, five replace both. An id that is present but cannot be
    // read as Int64 fails the whole message instead of falling back to -1.
    qint64 editingTextMessageId = NoId;
    qint64 extraId = NoId;
    // The two ids were appended later: read when the list reaches them.
    const bool fits = args.getInt64(0, &userId) && args.getInt64(1, &roomId) && args.getBool(2, &isTyping)
        && (args.size() <= editingTextMessageIdIndex
            || args.getInt64(editingTextMessageIdIndex, &editingTextMessageId))
        && (args.size() <= extraIdIndex || args.getInt64(extraIdIndex, &extraId));
    if (!fits) {
        qCritical() << "Wrong args:" << args.toString();
        return TypingStateBroadcast();
    }
    return TypingStateBroadcast(userId, roomId, isTyping, editingTextMessageId, extraId);
}

// The order must match the indexes in fromArgs. An id of -1 is written out like any other, which
// keeps extraId at index 4.
ArgList TypingStateBroadcast::toArgs() const
{
    ArgList args;
    args.appendInt64(m_userId);
    args.appendInt64(m_roomId);
    args.appendBool(m_isTyping);
    args.appendInt64(m_editingTextMessageId);
    args.appendInt64(m_extraId);
    return args;
}

QString TypingStateBroadcast::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TypingStateBroadcast::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.addBool(QStringLiteral("m_isTyping"), m_isTyping);
    builder.add(QStringLiteral("m_editingTextMessageId"), QString::number(m_editingTextMessageId));
    return builder.toString();
}

} // namespace client_server_protocol
