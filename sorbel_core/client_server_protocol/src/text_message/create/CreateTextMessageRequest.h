#pragma once

#include "TextMarkupType.h"
#include "TextMessageType.h"
#include "core/Request.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {

// Writes a text message into a room, at the top level or into the discussion under a
// top-level message. Arguments: [Int32 request id, Int64 room id, Int64 parent text
// message id (0 for a top-level message), Int16 TextMessageType, Int8 TextMarkupType,
// String text, ByteArray properties]; all required. The properties travel as the bytes of
// TextMessageProperties, which the receiver parses. Answered by CreateTextMessageResponse.
class CreateTextMessageRequest : public Request
{
public:
    CreateTextMessageRequest();
    CreateTextMessageRequest(qint32 requestId, qint64 roomId, qint64 parentTextMessageId,
        TextMessageType textMessageType, TextMarkupType textMarkupType, const QString &text,
        const QByteArray &properties);
    CreateTextMessageRequest(const CreateTextMessageRequest &other) = default;

    static CreateTextMessageRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    const QString &text() const { return m_text; }
    const QByteArray &properties() const { return m_properties; }

private:
    qint64 m_roomId = 0;
    qint64 m_parentTextMessageId = 0;
    TextMessageType m_textMessageType = TextMessageType::Regular;
    TextMarkupType m_textMarkupType = TextMarkupType::TextPlain;
    QString m_text;
    QByteArray m_properties;
};

} // namespace client_server_protocol
