/*
 * Paces the opening of connections and gathers receipts in rounds. start() opens the first window
 * and each connectionOpened() opens one more, so the window bounds how many are still opening;
 * eventReceived() prints a round once its last connection has reported.
 */
#include "BenchmarkClientRounds.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

BenchmarkClientRounds::BenchmarkClientRounds(int count, std::function<void(int index)> open)
    : m_count(count)
    , m_open(std::move(open))
    , m_hasEventThisRound(size_t(count), false)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
{
    m_receipts.reserve(size_t(count));
    QObject::connect(&m_input, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
}

void BenchmarkClientRounds::start(int window)
{
    for (int i = 0; i < window && m_started < m_count; ++i)
        m_open(m_started++);
}

void BenchmarkClientRounds::connectionOpened()
{
    if (++m_opened == m_count) {
        std::printf("ready\n");
        // Standard output to a pipe is buffered in full, so without the flush the reader would
        // wait.
        std::fflush(stdout);
    }
    if (m_started < m_count)
        m_open(m_started++);
}

void BenchmarkClientRounds::eventReceived(int index)
{
    // Repeats within a round are dropped, which lets the size of m_receipts count the connections
    // heard from.
    if (m_hasEventThisRound[size_t(index)])
        return;
    m_hasEventThisRound[size_t(index)] = true;
    m_receipts.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
                             .count());
    if (int(m_receipts.size()) < m_count)
        return;
    std::string line = "m";
    // Times stand in order of arrival, not by connection index.
    for (const long long receipt : m_receipts)
        line += ' ' + std::to_string(receipt);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    m_receipts.clear();
    m_hasEventThisRound.assign(size_t(m_count), false);
}
