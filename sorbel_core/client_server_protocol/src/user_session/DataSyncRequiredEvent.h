#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells a client to synchronise its data again. It has no fields: its argument list is
// empty, and any list a peer sends reads as a valid event.
class DataSyncRequiredEvent : public NetworkMessage
{
public:
    // The null event.
    DataSyncRequiredEvent();
    // Senders pass false.
    explicit DataSyncRequiredEvent(bool isNull);
    DataSyncRequiredEvent(const DataSyncRequiredEvent &other) = default;

    static DataSyncRequiredEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
