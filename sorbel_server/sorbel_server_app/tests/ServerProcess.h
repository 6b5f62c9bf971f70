#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

// The server program started as a child process for one test. Its home and data folders
// point into the given folder, so that nothing it writes lands outside the test's folder.
class ServerProcess
{
public:
    explicit ServerProcess(const QString &workingFolder);
    ~ServerProcess();

    static QString programPath();

    QProcessEnvironment &environment() { return m_environment; }

    // Starts the program; false when it cannot be started.
    bool start(const QStringList &arguments);
    // Waits for the end; false when it did not end in time (the process is then killed).
    bool waitForFinished(int timeoutMillis = 20000);
    // Waits until the collected standard output or error holds the text.
    bool waitForOutput(const QString &text, int timeoutMillis = 20000);

    // Runs the program to its end.
    bool run(const QStringList &arguments, int timeoutMillis = 20000);

    void terminate();
    qint64 processId() const;
    int exitCode() const;
    bool crashed() const;
    // All output so far.
    QString standardOutput();
    QString standardError();
    QString allOutput();

private:
    void collect();

    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    QString m_workingFolder;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
};
