/*
 * Runs the creation in slices: startAndDeleteLaterWhenDone() prepares the subclass and starts a
 * repeating timer, whose step slot in the subclass calls createNextItems(). Each slice creates
 * items until its time is up or isFinished() holds; the latter stops the timer, emits done and
 * schedules the deletion.
 */
#include "impl/Populator.h"

#include "impl/TestDataFillerContext.h"
#include "timers/GreenTimer.h"

#include <QDebug>

namespace initial_data_filler_impl {

Populator::Populator(TestDataFillerContext *context, const QString &entityName, qint64 stepIntervalMillis,
    FinalProgressLine finalProgressLine)
    : QObject(nullptr)
    , m_context(context)
    , m_entityName(entityName)
    , m_stepIntervalMillis(stepIntervalMillis)
    , m_finalProgressLine(finalProgressLine)
{
    // Done in the body because newProgress() reads the members initialized above.
    m_progress = newProgress(0);
}

Populator::~Populator() = default;

PopulatorProgress Populator::newProgress(qint64 totalCount) const
{
    // The clock function keeps a reference to the timings, so the context must outlive the
    // progress.
    const TestDataFillerTimings &timings = m_context->timings();
    return PopulatorProgress(
        m_entityName, totalCount, timings.sliceMillis, [&timings] { return timings.monotonicMillis(); });
}

void Populator::startAndDeleteLaterWhenDone()
{
    // The timer doubles as the mark of having started; it is not reset when the run ends.
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug().noquote() << QStringLiteral("### Creating %1...").arg(m_entityName);
    prepare();
    m_timer = new GreenTimer(this);
    connectStepSlot(m_timer);
    m_timer->setInterval(m_stepIntervalMillis);
    m_timer->start();
}

void Populator::createNextItems()
{
    m_progress.startSlice();
    // The first attempt does not depend on the clock: a slice always makes one.
    for (bool isFirstAttempt = true; isFirstAttempt || m_progress.hasSliceTimeLeft();
         isFirstAttempt = false) {
        // Checked before creating, so a total of 0 creates nothing.
        if (isFinished()) {
            qDebug() << "Done.";
            if (m_timer)
                m_timer->stop();
            emit done();
            // Deletion waits for the event loop, so the progress line below can still use the
            // members.
            deleteLater();
            if (m_finalProgressLine == FinalProgressLine::Skipped)
                return;
            break;
        }
        createNextItem();
        m_progress.increment();
    }
    qDebug().noquote() << m_progress.toString();
}

} // namespace initial_data_filler_impl
