#pragma once

#include <QObject>

class QIODevice;

namespace http_server_core_impl {

// A source of response bytes that the stream writer pulls into the socket piece by piece.
class HttpResponseAbstractReader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setDevice(QIODevice *device) = 0;
    // Writes at most maxSize bytes into out: the count written, 0 when there is nothing to
    // write, -1 on error.
    virtual qint64 writeTo(QIODevice *out, qint64 maxSize) = 0;
    virtual bool atEnd() const = 0;
};

} // namespace http_server_core_impl
