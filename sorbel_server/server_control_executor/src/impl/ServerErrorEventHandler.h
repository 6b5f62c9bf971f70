/*
 * Declares the static handler for error events from the control server; it takes the executor as
 * the other handlers do, though its definition ignores it.
 */
#pragma once

namespace sorbel_server_control_protocol {
class ServerErrorEvent;
}

namespace sorbel_server_control_executor_impl {

class SorbelServerControlExecutorImpl;

class ServerErrorEventHandler
{
public:
    ServerErrorEventHandler() = delete;

    static void handle(const sorbel_server_control_protocol::ServerErrorEvent &message,
        SorbelServerControlExecutorImpl *executor);
};

} // namespace sorbel_server_control_executor_impl
