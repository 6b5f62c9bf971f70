#pragma once

#include "server_control_protocol/Request.h"

#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The control server asks where the server runs. Arguments: [Int32 requestId].
class ServerInitialInfoRequest : public Request
{
public:
    ServerInitialInfoRequest();
    explicit ServerInitialInfoRequest(qint32 requestId);
    ServerInitialInfoRequest(const ServerInitialInfoRequest &other) = default;

    static ServerInitialInfoRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace sorbel_server_control_protocol
