#pragma once

#include "DiskUseInfo.h"
#include "impl/ResourceWorkerThread.h"

#include <QString>

namespace system_info_kit_impl {

// The disk sampling thread of one path: a child of the application object, shared by every
// monitor of that path, stopped and deleted when the last of them is gone.
class DiskUseInfoWorker : public ResourceWorkerThread
{
    Q_OBJECT

public:
    // The object name that marks the workers among the application object's children.
    static const QString ObjectName;

    DiskUseInfoWorker(const QString &path, QObject *parent);
    ~DiskUseInfoWorker() override;

    // The application object's worker for exactly this path (case-sensitive), created (not
    // started) when there is none.
    static DiskUseInfoWorker *findOrCreate(const QString &path);

    // Starts the thread (lowest priority) when the sample signal has receivers and it is not
    // running; when there are none, stops it and deletes the worker later.
    void startOrStop();

    // One sample of the path: the volume's size and free space, and the size of the file or the
    // total size of the files under the folder (no symbolic links, no hidden files). The null
    // sample when the path does not exist, or when the thread is asked to stop in the middle of
    // a folder walk.
    DiskUseInfo fetch() const;

    QString path() const { return m_path; }

signals:
    void diskUseInfoChanged(const DiskUseInfo &diskUseInfo);

protected:
    void run() override;

private:
    QString m_path;
};

} // namespace system_info_kit_impl
