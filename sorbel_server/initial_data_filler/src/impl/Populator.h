#pragma once

#include "impl/PopulatorProgress.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

class GreenTimer;

namespace initial_data_filler_impl {

class TestDataFillerContext;

// The common run of a test-data populator: started once, it creates its items in time slices
// driven by a repeating light timer, so the event loop runs between slices; when it has
// finished it emits done and deletes itself later.
//
// A subclass names its entity, prepares its own state in prepare(), says when it has finished
// and creates one item at a time; its step slot calls createNextItems().
class Populator : public QObject
{
    Q_OBJECT

public:
    // Whether the step that finds the populator finished still logs the progress line.
    enum class FinalProgressLine { Logged, Skipped };

    ~Populator() override;

    // Logs "Already started" and changes nothing when called a second time.
    void startAndDeleteLaterWhenDone();

signals:
    void done();

protected:
    Populator(TestDataFillerContext *context, const QString &entityName, qint64 stepIntervalMillis,
        FinalProgressLine finalProgressLine);

    // Called by start, before the timer runs.
    virtual void prepare() = 0;
    virtual bool isFinished() const = 0;
    // Creates one item; the progress counts it afterwards, created or not.
    virtual void createNextItem() = 0;
    // Connects the timer to the subclass's step slot.
    virtual void connectStepSlot(GreenTimer *timer) = 0;

    // One slice: at least one attempt, until the slice's time is up or the populator finished.
    void createNextItems();

    TestDataFillerContext *context() const { return m_context; }
    PopulatorProgress &progress() { return m_progress; }
    const PopulatorProgress &progress() const { return m_progress; }
    // A fresh progress record of this populator's entity with the total known now.
    PopulatorProgress newProgress(qint64 totalCount) const;

private:
    TestDataFillerContext *m_context;
    QString m_entityName;
    qint64 m_stepIntervalMillis;
    FinalProgressLine m_finalProgressLine;
    GreenTimer *m_timer = nullptr;
    PopulatorProgress m_progress;
};

} // namespace initial_data_filler_impl
