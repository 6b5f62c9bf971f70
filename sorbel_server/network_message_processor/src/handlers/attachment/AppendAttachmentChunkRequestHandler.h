#pragma once

#include "RequestHandler.h"
#include "attachment/upload/AppendAttachmentChunkError.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"

#include <QtGlobal>

namespace network_message_processor_impl {

// Appends one chunk of an upload through the attachment file store, which queues the write,
// and answers when the store reports this very call (by the serial the store gave it: request
// ids are the clients' own and can repeat). Only an attachment whose upload is in progress
// takes chunks; a chunk the store refuses marks the upload as failed.
class AppendAttachmentChunkRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AppendAttachmentChunkRequest;

    explicit AppendAttachmentChunkRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void onAppendAttachmentChunkDone(
        const client_server_protocol::AppendAttachmentChunkResponse &response, quint64 serial);
    void onStoreDestroyed();
    void finishWith(AppendAttachmentChunkError error);

    RequestType m_request;
    // The store's serial of this handler's append; 0 while none is under way.
    quint64 m_serial = 0;
    bool m_waiting = false;
};

} // namespace network_message_processor_impl
