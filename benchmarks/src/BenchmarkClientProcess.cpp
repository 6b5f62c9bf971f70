#include "BenchmarkClientProcess.h"

#include "BenchmarkSupport.h"

#include <QProcess>

namespace benchmark_support {

bool waitForClientReady(QProcess *client, const std::function<bool()> &serverReady, int timeoutMs)
{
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
                if (!line.startsWith("m "))
                    continue;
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

} // namespace benchmark_support
