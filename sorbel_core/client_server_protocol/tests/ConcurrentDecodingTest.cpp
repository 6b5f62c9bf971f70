#include "SampleMessages.h"

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "serialization/ArgList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace client_server_protocol;

// Decoding, encoding and cloning share no mutable state: threads that start at once (and
// so also race for the first use of the type and class tables) all get the same results.
TEST(ConcurrentDecodingTest, ThreadsDecodeTheSameBytesAlike)
{
    QList<QByteArray> inputs;
    QList<QByteArray> expectedArgs;
    for (const auto &samples : {sampleMessages(), largeSampleMessages()}) {
        for (const QSharedPointer<NetworkMessage> &message : samples) {
            inputs << message->toByteArray(true);
            expectedArgs << message->toArgs().toByteArray();
        }
    }
    // About 5,000 decodes per thread, however many message classes the samples cover, in
    // at least 20 rounds over all of them.
    const int rounds = std::max(20, 5000 / int(inputs.size()));
    std::atomic<int> mismatches {0};
    std::atomic<bool> start {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            while (!start.load()) {
                std::this_thread::yield();
            }
            if (NetworkMessageType::allValues().size() != 324) {
                ++mismatches;
            }
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < inputs.size(); ++i) {
                    const std::unique_ptr<NetworkMessage> message(
                        NetworkMessage::createFromByteArray(inputs.at(i)));
                    const std::unique_ptr<NetworkMessage> copy(message ? message->clone() : nullptr);
                    if (copy == nullptr || copy->toArgs().toByteArray() != expectedArgs.at(i)
                        || message->toByteArray(true) != inputs.at(i)) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    start = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
