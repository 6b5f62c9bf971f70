#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

class QProcess;

namespace benchmark_support {

// Waits until the client process has printed its "ready" line and serverReady holds, running
// the event loop; false after the time-out.
bool waitForClientReady(QProcess *client, const std::function<bool()> &serverReady, int timeoutMs);

// The next "m" line of the client process: its receipt times; empty after the time-out.
std::vector<qint64> readReceipts(QProcess *client, int timeoutMs);

} // namespace benchmark_support
