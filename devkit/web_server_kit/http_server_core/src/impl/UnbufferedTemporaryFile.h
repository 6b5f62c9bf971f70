#pragma once

#include <QTemporaryFile>

namespace http_server_core_impl {

// A temporary file that always opens read-write and unbuffered: its writer buffers itself.
class UnbufferedTemporaryFile : public QTemporaryFile
{
    Q_OBJECT

public:
    // In the system's temporary folder when folder is empty.
    explicit UnbufferedTemporaryFile(const QString &folder);

    using QTemporaryFile::open;

protected:
    bool open(OpenMode mode) override;
};

} // namespace http_server_core_impl
