/*
 * Talks to a benchmark's child process through its standard output, where a line is a word
 * followed by numbers separated by spaces. Reading a line consumes it, so callers have to wait for
 * lines in the order in which the client prints them. Two of the waits poll, while awaitClientLine
 * sleeps in an event loop; its result can go through clientLineNumbers and on to setPingCounters.
 */
#include "BenchmarkClientProcess.h"

#include "BenchmarkSupport.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace benchmark_support {

bool waitForClientReady(QProcess *client, const std::function<bool()> &serverReady, int timeoutMs)
{
    // Kept across polls, because the line is consumed once while serverReady may hold only later.
    bool isClientReady = false;
    return spinUntil(
        [&] {
            client->waitForReadyRead(0);
            while (client->canReadLine()) {
                if (client->readLine().startsWith("ready"))
                    isClientReady = true;
            }
            return isClientReady && serverReady();
        },
        timeoutMs, 1);
}

std::vector<qint64> readReceipts(QProcess *client, int timeoutMs)
{
    std::vector<qint64> receipts;
    spinUntil(
        [&] {
            while (client->canReadLine()) {
                const QByteArray line = client->readLine().trimmed();
                // Trimming comes first, so a bare "m" without numbers is skipped too.
                if (!line.startsWith("m "))
                    continue;
                // "m 5 9" gives 5 and 9; later lines stay buffered for the next call.
                for (const QByteArray &field : line.mid(2).split(' '))
                    receipts.push_back(field.toLongLong());
                return true;
            }
            client->waitForReadyRead(0);
            return false;
        },
        timeoutMs, 1);
    return receipts;
}

QByteArray awaitClientLine(QProcess *client, const QByteArray &word, int timeoutMs)
{
    QByteArray found;
    QEventLoop loop;
    auto readLines = [&] {
        while (found.isEmpty() && client->canReadLine()) {
            const QByteArray line = client->readLine().trimmed();
            if (line.startsWith(word) || line.startsWith("failed"))
                found = line;
        }
        if (!found.isEmpty())
            loop.quit();
    };
    QObject::connect(client, &QProcess::readyReadStandardOutput, &loop, readLines);
    QObject::connect(client, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Lines buffered before the connection raise no new signal, so they are read by hand first.
    readLines();
    // A quit before exec has no effect, hence the test; an ended process would not emit finished
    // again.
    if (found.isEmpty() && client->state() != QProcess::NotRunning)
        loop.exec();
    return found;
}

QList<qint64> clientLineNumbers(const QByteArray &line)
{
    QList<qint64> numbers;
    const QList<QByteArray> fields = line.split(' ');
    // "ping 5 7" gives 5 and 7; a field that is no number gives 0.
    for (qsizetype index = 1; index < fields.size(); ++index)
        numbers.append(fields[index].toLongLong());
    return numbers;
}

void endClient(QProcess *client)
{
    client->closeWriteChannel();
    if (!client->waitForFinished(60000))
        client->kill();
    client->waitForFinished();
}

// Indexes 0 to 6 are read without a length check, so pass at least seven numbers; 2500000 ns is
// shown as 2.5 ms.
void setPingCounters(benchmark::State &state, const QList<qint64> &pings, const std::string &during)
{
    state.counters["idle_ping_p50_ms"] = double(pings[0]) / 1e6;
    state.counters["idle_ping_p99_ms"] = double(pings[1]) / 1e6;
    state.counters["idle_ping_max_ms"] = double(pings[2]) / 1e6;
    state.counters[during + "_ping_p50_ms"] = double(pings[3]) / 1e6;
    state.counters[during + "_ping_p99_ms"] = double(pings[4]) / 1e6;
    state.counters[during + "_ping_max_ms"] = double(pings[5]) / 1e6;
    state.counters[during + "_pings"] = double(pings[6]);
}

} // namespace benchmark_support
