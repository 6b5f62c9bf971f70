#pragma once

#include "core/NetworkMessage.h"

#include <QtGlobal>

namespace client_server_protocol {

// Sent to the connections concerned after a text message has been deleted. Arguments:
// [Int64 text message id].
class TextMessageDeletedEvent : public NetworkMessage
{
public:
    TextMessageDeletedEvent();
    explicit TextMessageDeletedEvent(qint64 textMessageId);
    TextMessageDeletedEvent(const TextMessageDeletedEvent &other) = default;

    static TextMessageDeletedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }

private:
    qint64 m_textMessageId = 0;
};

} // namespace client_server_protocol
