#pragma once

#include "TextMessage.h"
#include "TextMessageSet.h"

#include <QByteArray>

namespace client_server_protocol {

// The byte forms of a text message and of a text message set inside message arguments; a
// null message is zero bytes. Readers return false (after one Critical line) on malformed
// bytes and leave *out unchanged.
class TextMessageSerializer
{
public:
    static QByteArray toByteArray(const TextMessage &textMessage);
    static bool fromByteArray(const QByteArray &bytes, TextMessage *out);
    // The length of the message's form without its text's bytes: what toByteArray gives for the
    // same message with an empty text (0 for the null message), found without writing the form.
    static qint64 byteSizeWithoutText(const TextMessage &textMessage);

    // The set in id order, stopped before the first message whose element would make the
    // bytes longer than maxSize. *count (when given) receives the number of messages
    // written.
    static QByteArray toByteArray(const TextMessageSet &textMessages, int maxSize, int *count = nullptr);
    static bool fromByteArray(const QByteArray &bytes, TextMessageSet *out);
};

} // namespace client_server_protocol
