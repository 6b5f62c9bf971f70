#pragma once

#include "RequestHandler.h"
#include "diagnostics/SimulateServerCrashRequest.h"

namespace network_message_processor_impl {

// Crashes the server on purpose so that its crash handling can be checked: crash type 0
// crashes the current thread (the process ends with a crash report before any answer), 1 a
// worker thread started for it (answered; the process ends soon after), any other value
// nothing.
class SimulateServerCrashRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SimulateServerCrashRequest;

    static constexpr qint8 CurrentThreadCrash = 0;
    static constexpr qint8 WorkerThreadCrash = 1;

    explicit SimulateServerCrashRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
