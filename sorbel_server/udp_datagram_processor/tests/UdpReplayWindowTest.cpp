#include "impl/UdpReplayWindow.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>

using udp_datagram_processor_impl::UdpReplayWindow;

namespace {

enum class VectorSource { Random, Counter };

// Vectors as a sender draws them: 16 random bytes, or a poor generator's counter.
QByteArray replayWindowTestVector(VectorSource source, std::mt19937_64 &random, quint64 counter)
{
    QByteArray iv(UdpReplayWindow::IvLength, '\0');
    if (source == VectorSource::Counter) {
        qToLittleEndian(counter, iv.data());
        return iv;
    }
    qToUnaligned(quint64(random()), iv.data());
    qToUnaligned(quint64(random()), iv.data() + 8);
    return iv;
}

} // namespace

// Against a plain model of the newest `capacity` vectors: new vectors fill the window and
// push the oldest out, and a vector offered again is a replay exactly while it is among the
// newest. Small capacities wrap many times, which exercises removal from the index; after
// each removal every remembered vector must still be found.
TEST(UdpReplayWindowTest, KnowsExactlyTheNewestVectors)
{
    for (const VectorSource source : {VectorSource::Random, VectorSource::Counter}) {
        for (const qsizetype capacity : {1, 3, 16, 64, 1000}) {
            SCOPED_TRACE(testing::Message()
                << "capacity " << capacity << ", counter vectors " << (source == VectorSource::Counter));
            UdpReplayWindow window(capacity);
            std::mt19937_64 random {quint64(capacity)};
            std::deque<QByteArray> newest;
            std::multiset<QByteArray> newestSet;
            std::vector<QByteArray> offered;
            quint64 counter = 0;
            for (qsizetype step = 0; step < capacity * 10 + 200; ++step) {
                // One offer in three repeats an earlier vector, recent or long gone.
                QByteArray iv;
                if (!offered.empty() && random() % 3 == 0) {
                    iv = offered[random() % offered.size()];
                } else {
                    iv = replayWindowTestVector(source, random, ++counter);
                    offered.push_back(iv);
                }
                const bool isReplay = newestSet.count(iv) != 0;
                ASSERT_EQ(window.contains(iv.constData()), isReplay) << "step " << step;
                if (isReplay)
                    continue;
                window.insert(iv.constData());
                newest.push_back(iv);
                newestSet.insert(iv);
                if (qsizetype(newest.size()) > capacity) {
                    newestSet.erase(newestSet.find(newest.front()));
                    newest.pop_front();
                }
                ASSERT_EQ(window.size(), qsizetype(newest.size()));
                if (capacity <= 64 || step % 97 == 0) {
                    for (const QByteArray &remembered : newest)
                        ASSERT_TRUE(window.contains(remembered.constData())) << "step " << step;
                }
            }

            window.clear();
            EXPECT_EQ(window.size(), 0);
            for (const QByteArray &iv : newest)
                ASSERT_FALSE(window.contains(iv.constData()));
            // Usable again after clearing.
            const QByteArray iv = replayWindowTestVector(source, random, ++counter);
            window.insert(iv.constData());
            EXPECT_TRUE(window.contains(iv.constData()));
        }
    }
}
