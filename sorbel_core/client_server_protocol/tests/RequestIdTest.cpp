/*
 * Checks that request ids rise by one from a positive start and stay unique when eight threads
 * draw them at once.
 */
#include "core/Request.h"

#include <QSet>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using client_server_protocol::Request;

TEST(RequestIdTest, IdsCountUpFromOne)
{
    const qint32 first = Request::nextRequestId();
    // Not exactly 1, because the counter is shared by the process and another test may have drawn
    // ids before.
    EXPECT_GE(first, 1);
    EXPECT_EQ(Request::nextRequestId(), first + 1);
    EXPECT_EQ(Request::nextRequestId(), first + 2);
}

TEST(RequestIdTest, IdsAreUniqueAcrossThreads)
{
    constexpr int ThreadCount = 8;
    constexpr int IdsPerThread = 20000;
    std::vector<std::vector<qint32>> ids(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&ids, t] {
            ids[t].reserve(IdsPerThread);
            for (int i = 0; i < IdsPerThread; ++i) {
                // Each thread fills only its own vector, so no lock is needed.
                ids[t].push_back(Request::nextRequestId());
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    QSet<qint32> all;
    for (const auto &list : ids) {
        for (qint32 id : list) {
            all.insert(id);
        }
    }
    EXPECT_EQ(all.size(), ThreadCount * IdsPerThread);
}
