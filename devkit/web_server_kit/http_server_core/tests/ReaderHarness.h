#pragma once

#include "HttpServerLimits.h"
#include "impl/HttpRequestStreamReader.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class HttpRequest;

// A request stream reader over a device, with a record of what it announced. Requests
// announced as ready are taken over (as a connection would), so they outlive the reader's
// resets until the harness goes.
class ReaderHarness : public QObject
{
    Q_OBJECT

public:
    ReaderHarness(QIODevice *device, const HttpServerLimits &limits = HttpServerLimits());
    ~ReaderHarness() override;

    http_server_core_impl::HttpRequestStreamReader *reader() const { return m_reader.get(); }
    // Ready requests in announcement order.
    QList<QPointer<HttpRequest>> requests;
    // "head", "ready" and "body" (a body's readyRead) in the order they happened.
    QStringList events;
    int errors = 0;
    // Number of ready requests whose body is complete.
    int completeRequests() const;

private:
    std::unique_ptr<http_server_core_impl::HttpRequestStreamReader> m_reader;
};
