#pragma once

#include <QtGlobal>

#include <functional>

namespace test_support {

// Runs the current thread's event loop for the given time.
void runEventLoopFor(int milliseconds);

// Runs the current thread's event loop until the condition holds or the time-out passes;
// returns whether the condition held. The default time-out is meant for what must happen: it
// is long enough for a sanitizer build on a loaded machine, and only a failing wait lasts it.
bool runEventLoopUntil(const std::function<bool()> &condition, int timeoutMilliseconds = 30000);

// Runs the current thread's event loop until the condition holds, for as long as the work goes
// on: it gives up only when the progress figure (bytes received, answers counted; any figure
// that changes whenever the work moves) stays the same for the idle time-out. Meant for a
// large amount of work whose pace is the machine's: there is no ceiling on the whole of it.
bool runEventLoopWhileProgressing(const std::function<bool()> &condition,
    const std::function<qint64()> &progress, int idleTimeoutMilliseconds = 30000);

} // namespace test_support
