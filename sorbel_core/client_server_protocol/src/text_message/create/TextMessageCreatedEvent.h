#pragma once

#include "TextMessage.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to the connections concerned after a text message has been created: the whole message as
// stored. Arguments: [ByteArray text message (the single-message form of
// TextMessageSerializer), ByteArray always empty]; only the first element is read, so a
// list without the second decodes all the same.
class TextMessageCreatedEvent : public NetworkMessage
{
public:
    TextMessageCreatedEvent();
    explicit TextMessageCreatedEvent(const TextMessage &textMessage);
    TextMessageCreatedEvent(const TextMessageCreatedEvent &other) = default;

    static TextMessageCreatedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const TextMessage &textMessage() const { return m_textMessage; }

private:
    TextMessage m_textMessage;
};

} // namespace client_server_protocol
