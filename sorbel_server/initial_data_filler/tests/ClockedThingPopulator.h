/*
 * Gives the framework tests a populator whose items create nothing and only move a fake clock
 * forward. The base class drives it through the overrides: it prepares once, then makes items in
 * timed slices until the created count reaches the total.
 */
#pragma once

#include "impl/Populator.h"
#include "impl/TestDataFillerContext.h"
#include "timers/GreenTimer.h"

// A populator of "things" whose every item takes a fixed time on a fake clock.
class ClockedThingPopulator : public initial_data_filler_impl::Populator
{
    Q_OBJECT

public:
    // The caller keeps ownership of the clock, which must outlive the populator.
    ClockedThingPopulator(initial_data_filler_impl::TestDataFillerContext *context, qint64 *clock,
        qint64 itemMillis, qint64 total, FinalProgressLine finalProgressLine)
        : Populator(context, QStringLiteral("things"), 0, finalProgressLine)
        , m_clock(clock)
        , m_itemMillis(itemMillis)
        , m_total(total)
    { }

    // Public so that a test can see that a second start does not prepare again.
    int m_preparations = 0;

private slots:
    void createNextThings() { createNextItems(); }

private:
    void prepare() override
    {
        ++m_preparations;
        progress() = newProgress(m_total);
    }
    bool isFinished() const override { return progress().createdCount() >= m_total; }
    // The count read by isFinished is not raised here; that is left to the base class.
    void createNextItem() override { *m_clock += m_itemMillis; }
    void connectStepSlot(GreenTimer *timer) override
    {
        connect(timer, &GreenTimer::timeout, this, &ClockedThingPopulator::createNextThings);
    }

    qint64 *m_clock;
    qint64 m_itemMillis;
    qint64 m_total;
};
