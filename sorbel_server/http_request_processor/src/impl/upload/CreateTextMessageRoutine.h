#pragma once

#include "impl/upload/CreateEntityRoutine.h"

#include <QString>

namespace http_request_processor_impl {

// Creates one regular plain-text top-level message in a room through the protocol's
// create-text-message handler, as a native client would.
class CreateTextMessageRoutine : public CreateEntityRoutine
{
    Q_OBJECT

public:
    CreateTextMessageRoutine(
        HttpRequestHandler *handler, SorbelHttpRequestContext *context, qint64 roomId, const QString &text);

    void start() override;

    // -1 until the message exists.
    qint64 textMessageId() const { return m_textMessageId; }

protected:
    void onResponse(client_server_protocol::Response *response) override;

private:
    qint64 m_roomId;
    QString m_text;
    qint64 m_textMessageId = -1;
};

} // namespace http_request_processor_impl
