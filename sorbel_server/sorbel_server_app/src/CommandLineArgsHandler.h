#pragma once

#include "CommandLineArgs.h"

class Engine;

// The account commands of the command line, carried out once during start-up, when the engine
// exists and before the server is built: create an administrator account, or set a new
// password for an existing account. The outcome is only logged (never the password or its
// hash); the start-up goes on either way, and a failed command writes nothing.
class CommandLineArgsHandler
{
public:
    explicit CommandLineArgsHandler(const CommandLineArgs &args);

    // Runs the command the command line asks for, if any.
    void execute(Engine *engine) const;
    // True when the administrator account was created.
    bool executeCreateAdminCommand(Engine *engine) const;
    // True when the password was changed.
    bool executeUpdateUserPasswordCommand(Engine *engine) const;

private:
    CommandLineArgs m_args;
};
