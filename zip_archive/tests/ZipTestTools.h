#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zip_test {

// Runs a real archiver (zip, unzip, 7z, python3) in the folder and waits for it. A tool that
// is missing, fails to start or exits with an error fails the current test with its output.
bool runTool(const QString &program, const QStringList &arguments, const QString &workingFolder,
    QByteArray *standardOutput = nullptr);

// Runs a Python script in the folder, with zipfile, os and sys imported.
bool runPython(const QString &script, const QString &workingFolder);

// The cause of the CZipException that the action raises, or 0 when it raises none.
int causeOf(const std::function<void()> &action);

// Deterministic bytes that do not compress.
QByteArray noiseBytes(qsizetype size, quint32 seed);

// The whole content of a file, or an empty array after failing the current test.
QByteArray readWholeFile(const QString &path);

// Little-endian writers for records built byte by byte.
void appendLe16(QByteArray &bytes, quint32 value);
void appendLe32(QByteArray &bytes, quint32 value);
void appendLe64(QByteArray &bytes, quint64 value);
quint32 readLe16(const QByteArray &bytes, qsizetype offset);
quint32 readLe32(const QByteArray &bytes, qsizetype offset);

} // namespace zip_test
