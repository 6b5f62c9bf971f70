/*
 * Runs the external sqlite3 shell through QProcess, either as one long-lived peer that can hold a
 * transaction open between calls or as a fresh process for a single query. Problems are reported
 * as non-fatal expectations, so the caller carries on with whatever output there is.
 */
#include "SqliteShell.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStandardPaths>

namespace {

QString sqliteShellProgram()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    EXPECT_FALSE(program.isEmpty()) << "the sqlite3 shell is not installed";
    return program;
}

} // namespace

SqliteShellPeer::SqliteShellPeer(const QString &databasePath)
{
    m_process.start(sqliteShellProgram(), {databasePath});
    EXPECT_TRUE(m_process.waitForStarted(5000));
}

SqliteShellPeer::~SqliteShellPeer()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QString SqliteShellPeer::run(const QByteArray &statements, const QByteArray &marker)
{
    // The shell answers in order, so the marker row ends the output of these statements. The
    // marker must not occur in that output: with "held", the text "1\nheld" gives "1".
    m_process.write(statements + "\nSELECT '" + marker + "';\n");
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(marker) && timer.elapsed() < 60000) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    const QByteArray errors = m_process.readAllStandardError();
    EXPECT_TRUE(output.contains(marker)) << "no answer from the shell: " << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    return QString::fromUtf8(output.left(output.indexOf(marker)).trimmed());
}

QString sqliteShellQuery(const QString &databasePath, const QString &sql)
{
    QProcess process;
    process.start(sqliteShellProgram(), {databasePath, sql});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput().trimmed());
}
