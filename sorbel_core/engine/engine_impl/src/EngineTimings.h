#pragma once

#include <chrono>

// The delays that the engine waits for on its own. The server keeps the defaults; tests
// shorten them.
struct EngineTimings
{
    // From an update that sets a user's status to DeletionInProgress to the deletion.
    std::chrono::milliseconds userDeletionDelay = std::chrono::milliseconds(1000);
    // Between two sweeps over the download tasks whose files or attachments are gone; the
    // first sweep comes one interval after the engine is built.
    std::chrono::milliseconds danglingTaskCleanUpInterval = std::chrono::hours(1);
};
