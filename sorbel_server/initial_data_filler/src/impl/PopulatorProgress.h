#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace initial_data_filler_impl {

// How far a populator has got: the items attempted in all and in the current time slice,
// and whether the slice has time left.
class PopulatorProgress
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    // No name, a total of 0 and no slice started yet.
    PopulatorProgress() = default;
    PopulatorProgress(const QString &entityName, qint64 totalCount, qint64 sliceMillis, Clock clock);

    void startSlice();
    // True until the slice has lasted sliceMillis; false before the first slice.
    bool hasSliceTimeLeft() const;
    // One more item attempted, whether it could be created or not.
    void increment();

    const QString &entityName() const { return m_entityName; }
    qint64 totalCount() const { return m_totalCount; }
    qint64 createdCount() const { return m_createdCount; }
    qint64 sliceCount() const { return m_sliceCount; }

    // "1500 (30.00%) users created; 845/sec": the percentage only with a total, the rate only
    // once the slice has lasted a millisecond.
    QString toString() const;

private:
    qint64 elapsedSliceMillis() const;

    QString m_entityName;
    qint64 m_totalCount = 0;
    qint64 m_createdCount = 0;
    qint64 m_sliceCount = 0;
    qint64 m_sliceMillis = 0;
    Clock m_clock;
    // -1 until the first slice starts.
    qint64 m_sliceStartMillis = -1;
};

} // namespace initial_data_filler_impl
