#pragma once

#include "TextMessage.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to the connections concerned after a text message has been changed: the whole message as
// stored. Arguments: [ByteArray text message (the single-message form of
// TextMessageSerializer), ByteArray always empty]; only the first element is read, so a
// list without the second decodes all the same.
class TextMessageChangedEvent : public NetworkMessage
{
public:
    TextMessageChangedEvent();
    explicit TextMessageChangedEvent(const TextMessage &textMessage);
    TextMessageChangedEvent(const TextMessageChangedEvent &other) = default;

    static TextMessageChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const TextMessage &textMessage() const { return m_textMessage; }

private:
    TextMessage m_textMessage;
};

} // namespace client_server_protocol
