#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace test_support {

// One message that went through the framework's message functions.
struct CapturedLogLine
{
    QtMsgType type = QtDebugMsg;
    QString category;
    QString function;
    QString text;
    // The thread that logged it.
    Qt::HANDLE threadId = nullptr;
};

// Records every message logged while it exists, from any thread, instead of printing it.
// Only one LogCapture may be alive at a time; the previous message handler is restored
// when it is destroyed.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<CapturedLogLine> lines() const;
    // The lines the calling thread logged: what a synchronous call logged, whatever other
    // threads of the process logged meanwhile.
    QList<CapturedLogLine> linesOfThisThread() const;
    // Lines of the given type whose text contains the fragment.
    QList<CapturedLogLine> linesContaining(const QString &fragment) const;
    bool contains(QtMsgType type, const QString &fragment) const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<CapturedLogLine> m_lines;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace test_support
