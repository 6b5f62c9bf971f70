#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

class QProcess;

namespace benchmark_support {

// Waits until the client process has printed its "ready" line and serverReady holds, running
// the event loop; false after the time-out.
bool waitForClientReady(QProcess *client, const std::function<bool()> &serverReady, int timeoutMs);

// The next "m" line of the client process: its receipt times; empty after the time-out.
std::vector<qint64> readReceipts(QProcess *client, int timeoutMs);

// The client's next line that starts with the word (or reports a failure); empty after the
// time-out or the client's end. The event loop waits meanwhile: a busy loop would take a
// processor from the server's threads.
QByteArray awaitClientLine(QProcess *client, const QByteArray &word, int timeoutMs);

// The numbers of a client's line after its first word.
QList<qint64> clientLineNumbers(const QByteArray &line);

// Closes the client's standard input, which ends it, and waits for its end (or kills it).
void endClient(QProcess *client);

// The counters of a client's "ping" line, the round trips of a logged-in client in
// nanoseconds: p50, p99 and max before the load (idle) and while it ran (during), and the count
// of those during it. during names the load: "<during>_ping_p50_ms" ... "<during>_pings".
void setPingCounters(benchmark::State &state, const QList<qint64> &pings, const std::string &during);

} // namespace benchmark_support
