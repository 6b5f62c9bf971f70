/*
 * Polls one path and turns differences between two looks into signals. service compares a fresh
 * readState with the remembered state, updates that state and then emits the specific signal
 * followed by the general one. Changes between two polls are seen only by their result.
 */
#include "files/FileWatcher.h"

#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

constexpr int DefaultIntervalMilliseconds = 1000;

} // namespace

FileWatcher::FileWatcher(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_timer(new GreenTimer(this))
    , m_filePath(filePath)
{
    // The starting state is taken silently, so a file that already exists gives no fileCreated.
    const State state = readState();
    m_isFile = state.isFile;
    m_lastModified = state.lastModified;
    connect(m_timer, &GreenTimer::timeout, this, &FileWatcher::service);
    m_timer->setInterval(DefaultIntervalMilliseconds);
    m_timer->start();
}

void FileWatcher::setInterval(int msec)
{
    m_timer->setInterval(msec);
}

FileWatcher::State FileWatcher::readState() const
{
    // A fresh look at the file system each time.
    QFileInfo info(m_filePath);
    info.setCaching(false);
    State state;
    state.isFile = info.isFile();
    if (state.isFile) {
        state.lastModified = info.lastModified().toMSecsSinceEpoch();
    }
    return state;
}

void FileWatcher::service()
{
    const State state = readState();
    if (m_isFile && state.isFile) {
        // Any difference counts, also a change to an older time. A file deleted and made again
        // between two polls shows up here as touched, if its time differs.
        if (state.lastModified != m_lastModified) {
            m_lastModified = state.lastModified;
            emit fileTouched();
            emit fileEitherCreatedOrDeletedOrTouched();
        }
    } else if (m_isFile) {
        // Updated before the signals, so a slot that lets service run again does not get the same
        // change twice.
        m_isFile = false;
        m_lastModified = -1;
        emit fileDeleted();
        emit fileEitherCreatedOrDeletedOrTouched();
    } else if (state.isFile) {
        m_isFile = true;
        m_lastModified = state.lastModified;
        emit fileCreated();
        emit fileEitherCreatedOrDeletedOrTouched();
    }
}
