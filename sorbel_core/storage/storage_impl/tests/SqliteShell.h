#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The sqlite3 shell on a database file, as an operator would keep it open: statements are
// written to its input, and each answer is awaited on its output. A missing shell fails the
// test.
class SqliteShellPeer
{
public:
    explicit SqliteShellPeer(const QString &databasePath);
    ~SqliteShellPeer();
    SqliteShellPeer(const SqliteShellPeer &) = delete;
    SqliteShellPeer &operator=(const SqliteShellPeer &) = delete;

    // Runs the statements and waits until the shell has printed the marker after them; returns
    // what they printed before it.
    QString run(const QByteArray &statements, const QByteArray &marker);

private:
    QProcess m_process;
};

// One statement through a new sqlite3 shell, which sees only what is on disk; its output.
QString sqliteShellQuery(const QString &databasePath, const QString &sql);
