/*
 * Counts attempts in total and per slice and measures the slice with the clock it was given.
 * startSlice() resets only the slice's count and start time, so toString() combines an overall
 * count with the rate of the current slice.
 */
#include "impl/PopulatorProgress.h"

#include "texts/PercentFormatter.h"

#include <utility>

namespace initial_data_filler_impl {

PopulatorProgress::PopulatorProgress(
    const QString &entityName, qint64 totalCount, qint64 sliceMillis, Clock clock)
    : m_entityName(entityName)
    , m_totalCount(totalCount)
    , m_sliceMillis(sliceMillis)
    , m_clock(std::move(clock))
{ }

void PopulatorProgress::startSlice()
{
    m_sliceStartMillis = m_clock ? m_clock() : 0;
    m_sliceCount = 0;
}

bool PopulatorProgress::hasSliceTimeLeft() const
{
    // The sign check keeps this false before the first slice, when the elapsed time is reported as
    // 0.
    return m_sliceStartMillis >= 0 && elapsedSliceMillis() < m_sliceMillis;
}

void PopulatorProgress::increment()
{
    ++m_createdCount;
    ++m_sliceCount;
}

qint64 PopulatorProgress::elapsedSliceMillis() const
{
    if (m_sliceStartMillis < 0 || !m_clock)
        return 0;
    return m_clock() - m_sliceStartMillis;
}

QString PopulatorProgress::toString() const
{
    QString text = QString::number(m_createdCount);
    if (m_totalCount != 0)
        text += QStringLiteral(" (%1)").arg(PercentFormatter::format(m_createdCount, m_totalCount));
    text += QStringLiteral(" %1 created;").arg(m_entityName);
    const qint64 elapsed = elapsedSliceMillis();
    // Avoids a division by zero. Multiplying first keeps the precision: 169 items in 200 ms give
    // 169000 / 200 = 845 per second.
    if (elapsed > 0)
        text += QStringLiteral(" %1/sec").arg(m_sliceCount * 1000 / elapsed);
    return text;
}

} // namespace initial_data_filler_impl
