#pragma once

#include "HttpResponseAbstractReader.h"

#include <QPointer>

class HttpRequestContext;

namespace http_server_core_impl {

class HttpResponsePartitionReader;

// Serves a response body: nothing, the whole device, or one byte range of it. Preparing a
// reader settles the framing fields (Content-Length, Content-Range, Accept-Ranges) and,
// for ranges, the status, so the head is laid out after it.
class HttpResponseBodyReader : public HttpResponseAbstractReader
{
    Q_OBJECT

public:
    using HttpResponseAbstractReader::HttpResponseAbstractReader;

    // Chooses, creates (as a child of parent) and prepares the reader for the context's
    // response; null when preparing fails.
    static HttpResponseBodyReader *create(HttpRequestContext *context, QObject *parent);

    virtual bool prepare(HttpRequestContext *context) = 0;
    virtual bool isDeviceValid() const;

    void setDevice(QIODevice *device) override;
    // Reads at most maxSize bytes of the device per call, up to the last byte served.
    qint64 writeTo(QIODevice *out, qint64 maxSize) override;
    bool atEnd() const override;

protected:
    QPointer<QIODevice> m_device;
    HttpResponsePartitionReader *m_partition = nullptr;
    qint64 m_last = -1;
};

// No body: Content-Length 0.
class HttpResponseEmptyBodyReader : public HttpResponseBodyReader
{
    Q_OBJECT

public:
    using HttpResponseBodyReader::HttpResponseBodyReader;

    bool prepare(HttpRequestContext *context) override;
    bool isDeviceValid() const override { return true; }
    qint64 writeTo(QIODevice *, qint64) override { return 0; }
    bool atEnd() const override { return true; }
};

// The whole body.
class HttpResponseContentBodyReader : public HttpResponseBodyReader
{
    Q_OBJECT

public:
    using HttpResponseBodyReader::HttpResponseBodyReader;

    bool prepare(HttpRequestContext *context) override;
};

// One byte range of the body (206), or nothing when the range lies past the end (416).
class HttpResponseRangeBodyReader : public HttpResponseBodyReader
{
    Q_OBJECT

public:
    using HttpResponseBodyReader::HttpResponseBodyReader;

    // Status 200, a "Range" field that names one range, and an "If-Range", when present,
    // that is not a date and equals the response's "ETag" exactly.
    static bool isApplicable(HttpRequestContext *context);

    bool prepare(HttpRequestContext *context) override;
    qint64 writeTo(QIODevice *out, qint64 maxSize) override;
    bool atEnd() const override;

private:
    bool m_isUnsatisfiable = false;
};

} // namespace http_server_core_impl
