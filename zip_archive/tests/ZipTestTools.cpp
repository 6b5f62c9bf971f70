/*
 * Shared helpers for the archive tests: they run external tools, make repeatable data, read files
 * and convert little-endian numbers. Helpers that meet a failing tool or file record it in the
 * running test and return false or an empty array, so the caller decides whether to stop.
 */
#include "ZipTestTools.h"

#include "CZipException.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace zip_test {

bool runTool(const QString &program, const QStringList &arguments, const QString &workingFolder,
    QByteArray *standardOutput)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "Cannot start " << program.toStdString()
                      << " (is it installed?): " << process.errorString().toStdString();
        return false;
    }
    // A tool that asks a question then sees the end of its input instead of waiting until the time
    // runs out.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        // Waits for the killed process to end, so the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished();
        return false;
    }
    const QByteArray output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString() << " failed with "
                      << process.exitCode() << ":\n"
                      << output.toStdString() << process.readAllStandardError().toStdString();
        return false;
    }
    // Filled on success alone; after a failure the caller's array is unchanged.
    if (standardOutput)
        *standardOutput = output;
    return true;
}

bool runPython(const QString &script, const QString &workingFolder)
{
    const QString prelude = QStringLiteral("import zipfile, os, sys\n");
    return runTool(QStringLiteral("python3"), {QStringLiteral("-c"), prelude + script}, workingFolder);
}

int causeOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CZipException &exception) {
        return exception.m_cause;
    }
    return 0;
}

// The same size and seed give the same bytes on every run, so expected data can be made again.
QByteArray noiseBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "Cannot read " << path.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

// Higher bits are dropped: 0x12345 is written as 45 23.
void appendLe16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    appendLe16(bytes, value & 0xFFFF);
    appendLe16(bytes, value >> 16);
}

void appendLe64(QByteArray &bytes, quint64 value)
{
    appendLe32(bytes, quint32(value));
    appendLe32(bytes, quint32(value >> 32));
}

quint32 readLe16(const QByteArray &bytes, qsizetype offset)
{
    // The casts to quint8 stop a signed char such as 0x80 from spreading its sign into the upper
    // bits. The caller ensures that both bytes exist.
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8;
}

quint32 readLe32(const QByteArray &bytes, qsizetype offset)
{
    return readLe16(bytes, offset) | readLe16(bytes, offset + 2) << 16;
}

} // namespace zip_test
