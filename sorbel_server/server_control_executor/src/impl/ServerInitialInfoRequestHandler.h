/*
 * Declares the static handler that answers an initial info request through the executor it is
 * given; the deleted constructor rules out instances.
 */
#pragma once

namespace sorbel_server_control_protocol {
class ServerInitialInfoRequest;
}

namespace sorbel_server_control_executor_impl {

class SorbelServerControlExecutorImpl;

class ServerInitialInfoRequestHandler
{
public:
    ServerInitialInfoRequestHandler() = delete;

    static void handle(const sorbel_server_control_protocol::ServerInitialInfoRequest &message,
        SorbelServerControlExecutorImpl *executor);
};

} // namespace sorbel_server_control_executor_impl
