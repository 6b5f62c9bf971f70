/*
 * Measures a path's size and its volume's space on a low-priority thread and emits each result as
 * a signal. Workers are children of the application object under a common object name, which lets
 * findOrCreate() give monitors of the same path one worker. A monitor connects first and then
 * calls startOrStop(); once no receiver is left, that call stops the thread and schedules the
 * worker's deletion.
 */
#include "impl/DiskUseInfoWorker.h"

#include "ExecutionMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>

#include <sys/statvfs.h>

namespace system_info_kit_impl {

const QString DiskUseInfoWorker::ObjectName = QStringLiteral("DiskUseInfoWorker");

namespace {

struct VolumeSpace
{
    // These defaults remain when the volume query fails, and so reach the sample as -1.
    qint64 total = -1;
    qint64 free = -1;
};

VolumeSpace volumeSpaceOf(const QString &folder)
{
    VolumeSpace space;
    struct statvfs volume
    {
    };
    if (statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return space;
    // statvfs counts blocks in fragment units, with the block size as fallback when none is given:
    // 1000 blocks of 4096 bytes make 4096000 bytes.
    const qint64 fragmentSize = static_cast<qint64>(volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize);
    space.total = static_cast<qint64>(volume.f_blocks) * fragmentSize;
    space.free = static_cast<qint64>(volume.f_bfree) * fragmentSize;
    return space;
}

} // namespace

DiskUseInfoWorker::DiskUseInfoWorker(const QString &path, QObject *parent)
    : ResourceWorkerThread(parent)
    , m_path(path)
{
    setObjectName(ObjectName);
}

DiskUseInfoWorker::~DiskUseInfoWorker()
{
    if (isRunning())
        stop();
}

// Paths are compared as plain text, so two spellings of one folder get separate workers. Without
// an application object nothing can be found, and each call creates a worker.
DiskUseInfoWorker *DiskUseInfoWorker::findOrCreate(const QString &path)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application != nullptr) {
        const QList<DiskUseInfoWorker *> workers
            = application->findChildren<DiskUseInfoWorker *>(ObjectName, Qt::FindDirectChildrenOnly);
        for (DiskUseInfoWorker *worker : workers) {
            if (worker->m_path == path)
                return worker;
        }
    }
    return new DiskUseInfoWorker(path, application);
}

void DiskUseInfoWorker::startOrStop()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&DiskUseInfoWorker::diskUseInfoChanged))) {
        if (!isRunning())
            start(QThread::LowestPriority);
        return;
    }
    if (isRunning())
        stop();
    // A monitor created before the deferred deletion must get a new worker, not this one.
    setObjectName(QString());
    // Deferred because this method can be running from a timer call delivered to this same object.
    deleteLater();
}

void DiskUseInfoWorker::run()
{
    ExecutionMonitor::execute([this] {
        while (!isInterruptionRequested()) {
            const DiskUseInfo info = fetch();
            // An interrupted scan returns the null sample, which receivers would take to mean that
            // the path does not exist.
            if (isInterruptionRequested())
                break;
            emit diskUseInfoChanged(info);
            sleepUnlessInterrupted(SampleSpacingMilliseconds);
        }
    });
}

DiskUseInfo DiskUseInfoWorker::fetch() const
{
    const QFileInfo fileInfo(m_path);
    const VolumeSpace space = volumeSpaceOf(fileInfo.dir().path());
    qint64 used = 0;
    if (fileInfo.isFile()) {
        used = fileInfo.size();
    } else if (fileInfo.isDir()) {
        // Subdirectories are entered but symbolic links are neither counted nor followed, so a
        // link cycle cannot trap the scan.
        QDirIterator iterator(
            m_path, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (iterator.hasNext()) {
            // Checked for each file so that stopping need not wait for a large tree to be scanned.
            if (isInterruptionRequested())
                return DiskUseInfo();
            iterator.next();
            // Adds up file lengths, not the disk blocks allocated to them.
            used += iterator.fileInfo().size();
        }
    } else {
        return DiskUseInfo();
    }
    return DiskUseInfo(m_path, space.total, space.free, used);
}

} // namespace system_info_kit_impl
