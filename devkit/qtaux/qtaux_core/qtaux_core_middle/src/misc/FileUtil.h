#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;
class QObject;

// Whole-file helpers. Every failure is logged at Critical and reported by the result.
class FileUtil
{
public:
    // Opens the file at path with the given mode. Returns the open file, owned by parent
    // (or by the caller when parent is null), or null after logging why it failed.
    static QFile *open(const QString &path, QIODevice::OpenMode mode, QObject *parent);

    // Reads the whole file into *out; *out is written only on success.
    static bool readAll(const QString &path, QByteArray *out);

    // Replaces the file's content with data. Succeeds only when every byte was written and
    // the file was flushed and closed without error.
    static bool writeAll(const QString &path, const QByteArray &data);
};
