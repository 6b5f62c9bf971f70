#pragma once

#include "HttpServerLimits.h"

#include <QObject>
#include <QPointer>

#include <memory>

class HttpRequest;
class QIODevice;

namespace http_server_core_impl {

class HttpContentAbstractReader;
class HttpBudgetCharge;
class HttpServerBudget;
class HttpRequestImpl;

// Turns the bytes of one connection into requests: request line, header block and body,
// one request after the other, each within its limits. A stream that cannot be read safely
// stops the reader: nothing more is parsed, and refusalStatusCode() tells which answer the
// peer should get before the connection closes.
class HttpRequestStreamReader : public QObject
{
    Q_OBJECT

public:
    // What the reader is waiting for: the first byte of a request, the rest of a request
    // head, or body bytes.
    enum class Phase { Idle, Head, Body };

    // Without a budget nothing is counted against one.
    HttpRequestStreamReader(QIODevice *device, const HttpServerLimits &limits, QObject *parent,
        const std::shared_ptr<HttpServerBudget> &budget = nullptr);
    ~HttpRequestStreamReader() override;

    Phase phase() const;
    // A body's next bytes do not fit into the memory left (in all, or in its peer's or
    // account's share): they stay unread until other requests have given memory back.
    bool isWaitingForMemory() const { return m_isWaitingForMemory; }
    // After error(): 400 for a malformed request (a transfer coding other than chunked
    // included), 413 for a body over its limit, 431 for a head over its limit, 501 for a
    // chunked body, 503 for an upload that the spool cannot take.
    int refusalStatusCode() const { return m_refusalStatusCode; }
    // While paused no new request is started; bytes of one wait in the device.
    void setPaused(bool paused);
    bool isPaused() const { return m_isPaused; }
    // Reads nothing more and discards what arrives (after a refusal, before the close).
    void stop();
    bool isStopped() const { return m_isStopped; }
    // Counts the requests begun so far: it changes when the reader starts on a new request.
    quint64 requestNumber() const { return m_requestNumber; }
    // Bytes taken from the device so far, over all requests.
    qint64 bytesRead() const { return m_bytesRead; }

signals:
    // A head was read and a body attached; no body byte has been read yet. A receiver may
    // stop() the reader to refuse the request before its body is read.
    void httpRequestHeadReady(HttpRequest *request);
    // A head was read and its body attached; the body may still be incomplete.
    void httpRequestReady(HttpRequest *request);
    // The reader has looked at newly arrived bytes.
    void progressed();
    // The stream could not be read as HTTP; the reader has stopped.
    void error();

public slots:
    void onTcpSocketReadyRead();

private:
    // Null with the refusal's status. Charges nothing: the body is charged as it arrives.
    std::unique_ptr<HttpContentAbstractReader> createBodyReader(int *refusalStatusCode);
    // Follows the budget while the body waits for memory.
    void watchBudget();
    void process();
    void reset();
    void fail(int statusCode);
    void discardInput();

    QIODevice *m_device;
    HttpServerLimits m_limits;
    std::shared_ptr<HttpServerBudget> m_budget;
    QPointer<HttpRequestImpl> m_request;
    QPointer<HttpBudgetCharge> m_charge;
    std::unique_ptr<HttpContentAbstractReader> m_reader;
    int m_refusalStatusCode = 0;
    quint64 m_failures = 0;
    quint64 m_requestNumber = 0;
    qint64 m_bytesRead = 0;
    bool m_isPaused = false;
    bool m_isStopped = false;
    bool m_isReadScheduled = false;
    bool m_isWaitingForMemory = false;
};

} // namespace http_server_core_impl
