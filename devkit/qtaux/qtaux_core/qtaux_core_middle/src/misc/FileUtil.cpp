/*
 * Opens, reads and replaces whole files through QFile. Writing goes through open(), while reading
 * opens its own QFile after an existence check, so a missing file gets a message of its own. Both
 * transfers loop, because one call may move fewer bytes than asked for. No state is kept between
 * calls.
 */
#include "misc/FileUtil.h"

#include <QDebug>
#include <QFile>

#include <memory>

namespace {

constexpr qint64 ReadChunkSize = 1024 * 1024;

} // namespace

QFile *FileUtil::open(const QString &path, QIODevice::OpenMode mode, QObject *parent)
{
    // Held by a unique_ptr so that a failed open deletes the object, which also detaches it from
    // its parent. On success release() gives up that hold without deleting.
    auto file = std::make_unique<QFile>(path, parent);
    if (!file->open(mode)) {
        qCritical() << "Failed to open File: " << path << mode;
        return nullptr;
    }
    return file.release();
}

bool FileUtil::readAll(const QString &path, QByteArray *out)
{
    if (!QFile::exists(path)) {
        qCritical() << "File does not exist:" << path << ".";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file:" << path << ";" << file.errorString();
        return false;
    }
    if (file.atEnd()) {
        *out = QByteArray();
        return true;
    }
    QByteArray content;
    while (!file.atEnd()) {
        const qsizetype offset = content.size();
        // Grows by a full chunk, reads into the new tail, then cuts back to the bytes received.
        // With full reads, a 2.5 MiB file leaves content at 1, 2 and 2.5 MiB.
        content.resize(offset + ReadChunkSize);
        const qint64 count = file.read(content.data() + offset, ReadChunkSize);
        if (count < 0) {
            qCritical() << "Cannot read file:" << path << ";" << file.errorString();
            return false;
        }
        content.resize(offset + count);
        if (count == 0 && !file.atEnd()) {
            // Nothing more comes although the end has not been reached: stop instead of
            // asking again forever, and do not report a partial content as the file.
            qCritical() << "Cannot read file:" << path << ";"
                        << "no data before the end of the file";
            return false;
        }
    }
    *out = content;
    return true;
}

bool FileUtil::writeAll(const QString &path, const QByteArray &data)
{
    // Truncate empties the file on opening, so after a later failure the old content is already
    // gone.
    const std::unique_ptr<QFile> file(open(path, QIODevice::WriteOnly | QIODevice::Truncate, nullptr));
    if (!file) {
        return false;
    }
    qsizetype written = 0;
    while (written < data.size()) {
        const qint64 count = file->write(data.constData() + written, data.size() - written);
        if (count < 0) {
            qCritical() << "Error write to File:" << path;
            return false;
        }
        // Without this exit a device that accepts nothing would keep the loop running forever.
        if (count == 0) {
            qCritical() << "Error write to File:" << path << ";"
                        << "no bytes written";
            return false;
        }
        written += count;
    }
    // A full disk or a failing device often shows only when the buffered bytes reach it.
    if (!file->flush()) {
        qCritical() << "Error write to File:" << path << ";" << file->errorString();
        return false;
    }
    file->close();
    // close() returns nothing, so its outcome is read from error().
    if (file->error() != QFileDevice::NoError) {
        qCritical() << "Error write to File:" << path << ";" << file->errorString();
        return false;
    }
    return true;
}
