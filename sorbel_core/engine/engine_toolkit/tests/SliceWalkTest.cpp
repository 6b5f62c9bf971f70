#include "impl/SliceWalk.h"
#include "FlatSet.h"

#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <limits>
#include <memory>

namespace {

// The public side of a walk, as the walks of users, memberships and co-members have it.
class IdSliceWalk : public QObject
{
public:
    enum class Outcome {
        Complete,
        Failed,
    };
    using Visitor = std::function<void(const FlatSet<qint64> &slice)>;
    using Finish = std::function<void(Outcome outcome)>;

protected:
    explicit IdSliceWalk(QObject *context)
        : QObject(context)
    { }
};

// Ids 1 to lastId ascending; the read of the given number (from 1) fails as the database would.
struct IdSlices
{
    using Walk = IdSliceWalk;
    using Slice = FlatSet<qint64>;
    using Position = qint64;

    Position first() const { return std::numeric_limits<qint64>::min(); }
    Slice read(Engine *, Position after, int limit) const
    {
        ++*m_reads;
        if (*m_reads == m_failingRead)
            throw DataLayerException(QStringLiteral("IdSlices"), QStringLiteral("disk I/O error"));
        QList<qint64> ids;
        for (qint64 id = qMax<qint64>(after + 1, 1); id <= m_lastId && ids.size() < limit; ++id)
            ids.append(id);
        return FlatSet<qint64>(ids);
    }
    static Position last(const Slice &slice) { return slice.values().constLast(); }
    static const char *failureText() { return "Can't read the ids:"; }

    qint64 m_lastId;
    int m_failingRead;
    std::shared_ptr<int> m_reads;
};

struct Case
{
    const char *name;
    qint64 lastId;
    int sliceRows;
    int failingRead; // 0: none
    QList<QList<qint64>> slices;
    IdSliceWalk::Outcome outcome;
};

// Each slice starts after the last one's end, one read per turn from the turn after the start;
// a short slice (an empty one too) ends the walk, a failed read ends it as failed with the
// database's error logged, and finish is called once.
TEST(SliceWalkTest, ReadsASlicePerTurnAfterTheLastAndEndsOnceOnAShortSliceOrAFailure)
{
    using Outcome = IdSliceWalk::Outcome;
    const Case cases[] = {
        {"slices and a short one", 7, 3, 0, {{1, 2, 3}, {4, 5, 6}, {7}}, Outcome::Complete},
        {"slices and an empty one", 6, 3, 0, {{1, 2, 3}, {4, 5, 6}}, Outcome::Complete},
        {"nothing", 0, 3, 0, {}, Outcome::Complete},
        {"a slice of 0 rows reads one", 2, 0, 0, {{1}, {2}}, Outcome::Complete},
        {"the second read fails", 7, 3, 2, {{1, 2, 3}}, Outcome::Failed},
        {"the first read fails", 7, 3, 1, {}, Outcome::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log;
        auto reads = std::make_shared<int>(0);
        QList<QList<qint64>> slices;
        QList<int> turnsOfSlices;
        QList<Outcome> outcomes;
        int turn = 0;
        QObject context;
        SliceWalk<IdSlices>::start(
            nullptr, &context, IdSlices {c.lastId, c.failingRead, reads},
            [&](const FlatSet<qint64> &slice) {
                slices.append(slice.values());
                turnsOfSlices.append(turn);
            },
            [&](Outcome outcome) { outcomes.append(outcome); }, c.sliceRows);
        EXPECT_EQ(*reads, 0) << "read in the start's turn";
        while (outcomes.isEmpty() && turn < 20) {
            ++turn;
            QCoreApplication::processEvents();
        }
        for (int more = 0; more < 3; ++more)
            QCoreApplication::processEvents();
        EXPECT_EQ(slices, c.slices);
        ASSERT_EQ(outcomes, QList<Outcome>({c.outcome})) << "finish not called once";
        for (int index = 0; index < turnsOfSlices.size(); ++index)
            EXPECT_EQ(turnsOfSlices[index], index + 1) << "not a slice per turn";
        EXPECT_EQ(*reads,
            c.slices.size()
                + (c.slices.isEmpty() || c.slices.constLast().size() == qMax(1, c.sliceRows) ? 1 : 0))
            << "reads beyond the end";
        const auto failures = log.linesContaining("Can't read the ids:");
        EXPECT_EQ(failures.size(), c.outcome == Outcome::Failed ? 1 : 0);
        for (const test_support::CapturedLogLine &line : failures) {
            EXPECT_EQ(line.type, QtCriticalMsg);
            EXPECT_TRUE(line.text.contains("DataLayerException at IdSlices - disk I/O error"))
                << line.text.toStdString();
        }
    }
}

} // namespace
