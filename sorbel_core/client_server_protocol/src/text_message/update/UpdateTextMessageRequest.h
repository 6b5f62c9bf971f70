#pragma once

#include "TextMarkupType.h"
#include "TextMessageType.h"
#include "core/Request.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {

// Replaces type, markup, text and properties of a text message. Arguments: [Int32 request
// id, Int64 text message id, Int16 TextMessageType, Int8 TextMarkupType, String text,
// ByteArray properties]; all required. The properties travel as the bytes of
// TextMessageProperties, which the receiver parses. Answered by UpdateTextMessageResponse.
class UpdateTextMessageRequest : public Request
{
public:
    UpdateTextMessageRequest();
    UpdateTextMessageRequest(qint32 requestId, qint64 textMessageId, TextMessageType textMessageType,
        TextMarkupType textMarkupType, const QString &text, const QByteArray &properties);
    UpdateTextMessageRequest(const UpdateTextMessageRequest &other) = default;

    static UpdateTextMessageRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    TextMessageType textMessageType() const { return m_textMessageType; }
    TextMarkupType textMarkupType() const { return m_textMarkupType; }
    const QString &text() const { return m_text; }
    const QByteArray &properties() const { return m_properties; }

private:
    qint64 m_textMessageId = 0;
    TextMessageType m_textMessageType = TextMessageType::Regular;
    TextMarkupType m_textMarkupType = TextMarkupType::TextPlain;
    QString m_text;
    QByteArray m_properties;
};

} // namespace client_server_protocol
