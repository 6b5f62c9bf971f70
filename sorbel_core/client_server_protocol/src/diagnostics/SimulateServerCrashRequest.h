#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Asks the server to crash, for testing its crash handling: crash type 0 crashes the thread
// that handles the request, 1 a worker thread started for it, any other value nothing.
// Arguments: [Int32 request id, Int8 crash type (optional; 0 when absent)]. Any list reads as
// a valid request: a missing or mistyped request id reads as 0, and so does the crash type
// when it or the request id is mistyped.
class SimulateServerCrashRequest : public Request
{
public:
    // The null request.
    SimulateServerCrashRequest();
    SimulateServerCrashRequest(qint32 requestId, qint8 crashThreadType);
    SimulateServerCrashRequest(const SimulateServerCrashRequest &other) = default;

    static SimulateServerCrashRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint8 crashThreadType() const { return m_crashThreadType; }

private:
    qint8 m_crashThreadType = 0;
};

// Answers a SimulateServerCrashRequest. Arguments: [Int32 request id, ByteArray error].
class SimulateServerCrashResponse : public ResponseWithoutFields<SimulateServerCrashResponse,
                                        NetworkMessageType::SimulateServerCrashResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
