#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// A receiver confirms an SvcVideoFrameEvent. Arguments: [Int64 event id, Int64 client UTC
// milliseconds], read by position.
class SvcVideoFrameEventConfirmationCommand : public NetworkMessage
{
public:
    SvcVideoFrameEventConfirmationCommand();
    SvcVideoFrameEventConfirmationCommand(qint64 svcVideoFrameEventId, qint64 clientUtcTimestampInMillis);
    SvcVideoFrameEventConfirmationCommand(const SvcVideoFrameEventConfirmationCommand &other) = default;

    static SvcVideoFrameEventConfirmationCommand fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 svcVideoFrameEventId() const { return m_svcVideoFrameEventId; }
    qint64 clientUtcTimestampInMillis() const { return m_clientUtcTimestampInMillis; }

private:
    qint64 m_svcVideoFrameEventId = 0;
    qint64 m_clientUtcTimestampInMillis = 0;
};

} // namespace client_server_protocol
