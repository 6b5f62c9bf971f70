#pragma once

#include "HttpResponseAbstractReader.h"

#include <QByteArray>
#include <QPointer>

namespace http_server_core_impl {

// Serves one range [first, last] of a random-access device.
class HttpResponsePartitionReader : public HttpResponseAbstractReader
{
    Q_OBJECT

public:
    using HttpResponseAbstractReader::HttpResponseAbstractReader;

    void setDevice(QIODevice *device) override;
    // The range becomes [first, min(last, size - 1)] (a negative last means the end) and the
    // device is positioned at first; false, and the device dropped, for a range outside the
    // device or a failed seek.
    bool setRange(qint64 first, qint64 last = -1);
    qint64 writeTo(QIODevice *out, qint64 maxSize) override;
    bool atEnd() const override;

private:
    QPointer<QIODevice> m_source;
    qint64 m_size = 0;
    qint64 m_first = -1;
    qint64 m_last = -1;
};

} // namespace http_server_core_impl
