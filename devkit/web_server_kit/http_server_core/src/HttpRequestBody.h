#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class HttpMultipartPartDevice;

// The body of a request: bytes held in memory, or the parts of a multipart/form-data body
// kept in temporary files. Results come only once the body is complete.
class HttpRequestBody : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isComplete() const = 0;
    // The bytes of an ordinary body once complete; empty before, and for a multipart body.
    virtual QByteArray data() const = 0;
    // A device over the part at that index of a complete multipart body (not opened; the
    // caller owns it); empty for any other index, before completion, or for an ordinary body.
    virtual std::unique_ptr<HttpMultipartPartDevice> part(int index) const = 0;

signals:
    // Emitted once, when the body has become complete.
    void readyRead();
};
