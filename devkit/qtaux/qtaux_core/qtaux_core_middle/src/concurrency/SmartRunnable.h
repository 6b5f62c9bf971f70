#pragma once

#include <QRunnable>
#include <QtGlobal>

// Base of tasks for the global thread pool that their owner may cancel before or while they
// run. Each task gets a process-wide id at construction (0, 1, 2, ... never reused); the owner
// keeps the id and calls cancel(id) instead of touching the task, which the pool deletes
// after running it. A task cancelled before a pool thread picks it up never runs its body;
// a running body sees isCancelled() turn true and stops at its next check.
class SmartRunnable : public QRunnable
{
public:
    SmartRunnable();
    ~SmartRunnable() override;
    SmartRunnable(const SmartRunnable &) = delete;
    SmartRunnable &operator=(const SmartRunnable &) = delete;

    // Runs runTask() under the execution monitor unless the task was cancelled.
    void run() override;

    qint64 id() const { return m_id; }
    bool isCancelled() const;

    // Cancels the task with the id; unknown, finished or already cancelled ids are ignored.
    static void cancel(qint64 id);

protected:
    // The task body; test isCancelled() between steps of long work.
    virtual void runTask() = 0;

private:
    qint64 m_id;
};
