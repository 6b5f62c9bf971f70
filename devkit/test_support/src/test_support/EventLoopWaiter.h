#pragma once

#include <functional>

namespace test_support {

// Runs the current thread's event loop for the given time.
void runEventLoopFor(int milliseconds);

// Runs the current thread's event loop until the condition holds or the time-out passes;
// returns whether the condition held. The default time-out is meant for what must happen: it
// is long enough for a sanitizer build on a loaded machine, and only a failing wait lasts it.
bool runEventLoopUntil(const std::function<bool()> &condition, int timeoutMilliseconds = 30000);

} // namespace test_support
