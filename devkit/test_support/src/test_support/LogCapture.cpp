#include "test_support/LogCapture.h"

#include <QMutexLocker>

#include <atomic>

namespace test_support {

namespace {
std::atomic<LogCapture *> activeCapture{nullptr};
} // namespace

LogCapture::LogCapture()
{
    activeCapture.store(this);
    m_previousHandler = qInstallMessageHandler(&LogCapture::handleMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previousHandler);
    activeCapture.store(nullptr);
}

QList<CapturedLogLine> LogCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    return m_lines;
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
    LogCapture *capture = activeCapture.load();
    if (capture == nullptr)
        return;
    CapturedLogLine line;
    line.type = type;
    line.category = QString::fromUtf8(context.category);
    line.function = QString::fromUtf8(context.function);
    line.text = text;
    QMutexLocker locker(&capture->m_mutex);
    capture->m_lines.append(line);
}

} // namespace test_support
