#pragma once

#include <functional>

namespace test_support {

// Runs the current thread's event loop for the given time.
void runEventLoopFor(int milliseconds);

// Runs the current thread's event loop until the condition holds or the time-out passes;
// returns whether the condition held.
bool runEventLoopUntil(const std::function<bool()> &condition, int timeoutMilliseconds = 5000);

} // namespace test_support
