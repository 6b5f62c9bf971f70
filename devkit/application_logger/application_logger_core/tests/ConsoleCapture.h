#pragma once

#include <QByteArray>
#include <QString>

// Sends everything written to standard output and standard error into two files while it
// exists; the captured bytes are read after stop().
class ConsoleCapture
{
public:
    explicit ConsoleCapture(const QString &folder);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    void stop();
    QByteArray standardOutput() const;
    QByteArray standardError() const;

private:
    QString m_outPath;
    QString m_errPath;
    int m_savedOut = -1;
    int m_savedErr = -1;
};
