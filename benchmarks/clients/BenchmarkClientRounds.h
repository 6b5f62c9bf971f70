#pragma once

#include <QSocketNotifier>

#include <functional>
#include <vector>

// What the client processes of the broadcast benchmarks share: their connections opened a
// window at a time, "ready" printed once every one is open, and rounds of receipts: the first
// event of a round on each connection is stamped with the monotonic clock, and once every
// connection has one, "m" and the receipt times in nanoseconds are printed and the next round
// starts. The application quits when its standard input closes.
class BenchmarkClientRounds
{
public:
    // open(index) opens that connection, which reports with connectionOpened() once it is open.
    BenchmarkClientRounds(int count, std::function<void(int index)> open);

    // Opens the first window of connections.
    void start(int window);
    // Prints "ready" after the last connection and opens the next one.
    void connectionOpened();
    void eventReceived(int index);

private:
    const int m_count;
    const std::function<void(int index)> m_open;
    int m_started = 0;
    int m_opened = 0;
    std::vector<bool> m_hasEventThisRound;
    std::vector<long long> m_receipts;
    QSocketNotifier m_input;
};
