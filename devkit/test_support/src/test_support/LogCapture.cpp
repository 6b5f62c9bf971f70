/*
 * Collects the Qt log messages of all threads while a capture exists and lets a test search them.
 * One lock guards the pointer to the active capture, another the lines of each capture. The
 * message handler takes them in that order and the other methods hold only one at a time, so they
 * cannot block each other for ever.
 */
#include "test_support/LogCapture.h"

#include <QMutexLocker>
#include <QThread>

#include <utility>

namespace test_support {

namespace {
// The capture that receives messages. A thread that logs while the capture is destroyed
// must either finish its append first or find none, so the pointer is only read and cleared
// under this lock.
LogCapture *activeCapture = nullptr;

QMutex &activeCaptureMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker locker(&activeCaptureMutex());
        // Set before the handler is installed, so that the very first message already finds its
        // capture.
        activeCapture = this;
    }
    m_previousHandler = qInstallMessageHandler(&LogCapture::handleMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previousHandler);
    QMutexLocker locker(&activeCaptureMutex());
    // A capture created later may have taken over the pointer; it must stay registered.
    if (activeCapture == this)
        activeCapture = nullptr;
}

QList<CapturedLogLine> LogCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    // Returns a copy, so callers search it without the lock while other threads go on logging.
    return m_lines;
}

QList<CapturedLogLine> LogCapture::linesOfThisThread() const
{
    const Qt::HANDLE self = QThread::currentThreadId();
    QList<CapturedLogLine> result;
    for (const CapturedLogLine &line : lines()) {
        if (line.threadId == self)
            result.append(line);
    }
    return result;
}

QList<CapturedLogLine> LogCapture::linesContaining(const QString &fragment) const
{
    QList<CapturedLogLine> result;
    for (const CapturedLogLine &line : lines()) {
        if (line.text.contains(fragment))
            result.append(line);
    }
    return result;
}

bool LogCapture::contains(QtMsgType type, const QString &fragment) const
{
    for (const CapturedLogLine &line : lines()) {
        if (line.type == type && line.text.contains(fragment))
            return true;
    }
    return false;
}

bool LogCapture::contains(const QString &fragment) const
{
    return !linesContaining(fragment).isEmpty();
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_lines.clear();
}

void LogCapture::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    CapturedLogLine line;
    line.type = type;
    // Qt leaves the context's strings null when a build carries no log context; fromUtf8() turns
    // null into an empty string.
    line.category = QString::fromUtf8(context.category);
    line.function = QString::fromUtf8(context.function);
    line.threadId = QThread::currentThreadId();
    line.text = text;
    // Held until the append is done, which makes the destructor wait for it. The line is filled in
    // beforehand to keep that time short.
    QMutexLocker activeLocker(&activeCaptureMutex());
    LogCapture *capture = activeCapture;
    if (capture == nullptr)
        return;
    QMutexLocker locker(&capture->m_mutex);
    capture->m_lines.append(std::move(line));
}

} // namespace test_support
