#pragma once

#include <QByteArray>

#include <memory>

class QTemporaryFile;

namespace http_server_core_impl {

class UnbufferedTemporaryFile;

// Writes a part's content into a new temporary file through a 512 KiB buffer. A file that
// was never handed over is removed from disk with the writer.
class TemporaryFileWriter
{
public:
    static constexpr qint64 BufferSize = 524288;

    explicit TemporaryFileWriter(const QString &folder);
    ~TemporaryFileWriter();
    TemporaryFileWriter(const TemporaryFileWriter &) = delete;
    TemporaryFileWriter &operator=(const TemporaryFileWriter &) = delete;

    // False without a file or when writing fails.
    bool put(const char *data, qint64 size);
    bool flush();
    // Flushes and hands the open file over; null without a file or when the flush fails.
    std::unique_ptr<QTemporaryFile> takeFile();

private:
    std::unique_ptr<UnbufferedTemporaryFile> m_file;
    QByteArray m_buffer;
    qint64 m_filled = 0;
};

} // namespace http_server_core_impl
