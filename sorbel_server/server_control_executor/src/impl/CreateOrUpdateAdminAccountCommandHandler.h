/*
 * Declares the stateless handler that turns an administrator account command into calls on the
 * executor's user engine; the deleted constructor leaves handle() as the sole way in.
 */
#pragma once

namespace sorbel_server_control_protocol {
class CreateOrUpdateAdminAccountCommand;
}

namespace sorbel_server_control_executor_impl {

class SorbelServerControlExecutorImpl;

class CreateOrUpdateAdminAccountCommandHandler
{
public:
    CreateOrUpdateAdminAccountCommandHandler() = delete;

    static void handle(const sorbel_server_control_protocol::CreateOrUpdateAdminAccountCommand &message,
        SorbelServerControlExecutorImpl *executor);
};

} // namespace sorbel_server_control_executor_impl
