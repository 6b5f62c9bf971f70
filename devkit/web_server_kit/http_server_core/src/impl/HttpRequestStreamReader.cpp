/*
 * Drives one connection through a chain of content readers: request line, headers, body, then a
 * fresh request line. readyRead and zero timers lead to onTcpSocketReadyRead(), which runs
 * process() and then watches the budget. process() fills m_request, announces the head, reads what
 * there is of the body and announces the request; when the body ends, reset() begins the next one.
 * A request without a parent belongs to this reader until its body is complete, when m_request
 * lets go of it. A refusal passes through fail(), which stops the reader for good.
 */
#include "HttpRequestStreamReader.h"

#include "HttpContentDefinedSizeBodyReader.h"
#include "HttpContentHeadersReader.h"
#include "HttpContentMultipartFormBodyReader.h"
#include "HttpContentRequestLineReader.h"
#include "HttpRequestImpl.h"
#include "HttpRequestMultipartRawBody.h"
#include "HttpRequestRawBody.h"
#include "HttpServerBudget.h"
#include "peers/PeerKey.h"

#include <QAbstractSocket>
#include <QIODevice>
#include <QTimer>

namespace http_server_core_impl {

HttpRequestStreamReader::HttpRequestStreamReader(QIODevice *device, const HttpServerLimits &limits,
    QObject *parent, const std::shared_ptr<HttpServerBudget> &budget)
    : QObject(parent)
    , m_device(device)
    , m_limits(limits)
    , m_budget(budget)
{
    reset();
    connect(device, &QIODevice::readyRead, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    // Bytes that came before the connection was made may bring no further readyRead. The zero
    // timer puts off the read until the creator has had a chance to connect to this reader's
    // signals.
    if (device->bytesAvailable() > 0) {
        m_isReadScheduled = true;
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

HttpRequestStreamReader::~HttpRequestStreamReader()
{
    // The content reader may have been given a pointer to the body, which is a child of the
    // request, so it goes before the request is deleted.
    m_reader.reset();
    if (m_request && m_request->parent() == nullptr) {
        // Never handed to anybody: nobody else will delete it.
        delete m_request.data();
    }
}

HttpRequestStreamReader::Phase HttpRequestStreamReader::phase() const
{
    if (m_isStopped || !m_reader) {
        return Phase::Idle;
    }
    switch (m_reader->readerType()) {
    case HttpContentReaderType::RequestLine:
        // Unread bytes at this stage mean a request has begun, unless the pause is what keeps them
        // waiting.
        return !m_isPaused && m_device->bytesAvailable() > 0 ? Phase::Head : Phase::Idle;
    case HttpContentReaderType::Headers:
        return Phase::Head;
    case HttpContentReaderType::Body:
        return Phase::Body;
    }
    return Phase::Idle;
}

void HttpRequestStreamReader::setPaused(bool paused)
{
    if (m_isPaused == paused) {
        return;
    }
    m_isPaused = paused;
    // Bytes that arrived during the pause have already signalled, so the read has to be started
    // here.
    if (!paused && !m_isReadScheduled && m_device->bytesAvailable() > 0) {
        m_isReadScheduled = true;
        QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
    }
}

void HttpRequestStreamReader::stop()
{
    if (m_isStopped) {
        return;
    }
    m_isStopped = true;
    discardInput();
    reset();
}

void HttpRequestStreamReader::discardInput()
{
    // Everything the device holds now; what arrives later is discarded when it comes.
    HttpContentAbstractReader::discard(m_device, m_device->bytesAvailable());
}

void HttpRequestStreamReader::watchBudget()
{
    const bool isWaiting = !m_isStopped && m_charge && m_charge->isWaiting() && m_reader
        && m_reader->readerType() == HttpContentReaderType::Body;
    // Connect and disconnect only on a change, or each read while waiting would add another
    // connection.
    if (isWaiting == m_isWaitingForMemory) {
        return;
    }
    m_isWaitingForMemory = isWaiting;
    if (!isWaiting) {
        disconnect(m_budget.get(), &HttpServerBudget::released, this, nullptr);
        return;
    }
    // The bytes that did not fit stay in the device until memory is given back.
    connect(m_budget.get(), &HttpServerBudget::released, this, [this] {
        if (!m_isReadScheduled) {
            m_isReadScheduled = true;
            QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
        }
    });
}

void HttpRequestStreamReader::reset()
{
    m_reader.reset();
    if (m_isWaitingForMemory) {
        m_isWaitingForMemory = false;
        disconnect(m_budget.get(), &HttpServerBudget::released, this, nullptr);
    }
    // deleteLater, because reset() can run inside a signal that carries this very request, as when
    // a receiver of httpRequestHeadReady calls stop(). A request given a parent is left to that
    // parent.
    if (m_request && m_request->parent() == nullptr) {
        m_request->deleteLater();
    }
    m_charge.clear();
    m_request = new HttpRequestImpl(m_device);
    ++m_requestNumber;
    m_reader = std::make_unique<HttpContentRequestLineReader>(m_limits.maxRequestLineSize);
}

void HttpRequestStreamReader::fail(int statusCode)
{
    ++m_failures;
    m_refusalStatusCode = statusCode;
    m_isStopped = true;
    discardInput();
    reset();
    // Sent last, when the status is set, the input dropped and the reader stopped, so a receiver
    // sees the final state.
    emit error();
}

void HttpRequestStreamReader::onTcpSocketReadyRead()
{
    m_isReadScheduled = false;
    if (m_isStopped) {
        discardInput();
        return;
    }
    if (!m_reader) {
        return;
    }
    // A pause holds back only a new request; one whose line has been read goes on to its end.
    if (!(m_isPaused && m_reader->readerType() == HttpContentReaderType::RequestLine)) {
        const qint64 available = m_device->bytesAvailable();
        process();
        // New bytes can become available while process() runs and make the difference negative; it
        // then counts as 0.
        m_bytesRead += qMax<qint64>(0, available - m_device->bytesAvailable());
        watchBudget();
    }
    emit progressed();
}

// Loops over the head and calls itself once for the body. If a POST with its whole body is
// waiting, one call goes from request line to headers, emits httpRequestHeadReady, reads the body
// in the nested call, emits the body's readyRead and only then httpRequestReady. With part of the
// body missing, httpRequestReady comes first and later calls finish the body.
void HttpRequestStreamReader::process()
{
    HttpContentReadResult result = m_reader->read(m_device);
    while (true) {
        if (result != HttpContentReadResult::Ok) {
            const bool inHead = m_reader->readerType() != HttpContentReaderType::Body;
            if (result == HttpContentReadResult::TooLarge) {
                fail(inHead ? 431 : 413);
            } else if (result == HttpContentReadResult::Unavailable) {
                fail(503);
            } else {
                fail(400);
            }
            return;
        }
        // Ok but unfinished: the reader keeps its place and carries on at a later call.
        if (!m_reader->isFinished()) {
            return;
        }
        switch (m_reader->readerType()) {
        case HttpContentReaderType::RequestLine: {
            const auto *lineReader = static_cast<const HttpContentRequestLineReader *>(m_reader.get());
            m_request->setMethod(lineReader->method());
            m_request->setUri(QString::fromLatin1(lineReader->target()));
            m_reader = std::make_unique<HttpContentHeadersReader>(
                m_limits.maxHeaderLineSize, m_limits.maxHeaderBlockSize, m_limits.maxHeaderFields);
            result = m_reader->read(m_device);
            continue;
        }
        case HttpContentReaderType::Headers: {
            m_request->setHeaders(static_cast<const HttpContentHeadersReader *>(m_reader.get())->headers());
            int refusal = 400;
            // Nothing is charged here: the body's bytes are charged as they arrive, once the
            // head has been vetted.
            std::unique_ptr<HttpContentAbstractReader> bodyReader = createBodyReader(&refusal);
            m_reader.reset();
            if (!bodyReader) {
                fail(refusal);
                return;
            }
            m_reader = std::move(bodyReader);
            // A receiver may stop the reader or delete the request during the signal, so both are
            // tested before the body is touched.
            const QPointer<HttpRequestImpl> request = m_request;
            const quint64 failures = m_failures;
            emit httpRequestHeadReady(request);
            if (m_isStopped || request.isNull() || request != m_request) {
                return;
            }
            // Read after the head signal, so that an account set by a receiver counts from the
            // first body byte.
            if (m_charge && !request->budgetAccount().isEmpty()) {
                m_charge->setAccount(request->budgetAccount());
            }
            process();
            // The nested call clears m_request when the body is complete, so the local pointer
            // carries the request on.
            if (request && failures == m_failures && !m_isStopped) {
                emit httpRequestReady(request);
            }
            return;
        }
        case HttpContentReaderType::Body: {
            const QPointer<HttpRequestImpl> request = m_request;
            // The request now belongs to whoever received it; reset must not delete it.
            m_request.clear();
            reset();
            if (request && request->body()) {
                emit request->body()->readyRead();
            }
            // A following request may already be in the device, and no new readyRead need come for
            // it. Reading it from the event loop lets httpRequestReady for this one go out first.
            if (!m_isStopped && !m_isReadScheduled && m_device->bytesAvailable() > 0) {
                m_isReadScheduled = true;
                QTimer::singleShot(0, this, &HttpRequestStreamReader::onTcpSocketReadyRead);
            }
            return;
        }
        }
        return;
    }
}

std::unique_ptr<HttpContentAbstractReader> HttpRequestStreamReader::createBodyReader(int *refusalStatusCode)
{
    const HttpHeaders &headers = m_request->headers();
    const HttpRequest::Method method = m_request->method();
    *refusalStatusCode = 400;
    m_charge.clear();
    if (method < HttpRequest::Get || method > HttpRequest::Patch) {
        return nullptr;
    }
    // Framing that two parties could read differently is refused, whatever the method: a
    // proxy in front may take the length from the other field than this reader does.
    const QStringList codings = headers.values(QStringLiteral("Transfer-Encoding"));
    const QStringList lengths = headers.values(QStringLiteral("Content-Length"));
    if (!codings.isEmpty() && !lengths.isEmpty()) {
        return nullptr;
    }
    // Two Content-Length fields are refused even when they agree; so is a single one that
    // contentLength() reports as negative.
    if (lengths.size() > 1 || (lengths.size() == 1 && headers.contentLength() < 0)) {
        return nullptr;
    }
    // From here -1 means that no length was given, since a bad one has returned above.
    const qint64 contentLength = lengths.isEmpty() ? -1 : headers.contentLength();

    // No route of a DELETE reads a body, so DELETE is held to GET's rule.
    const bool mayCarryBody
        = method == HttpRequest::Post || method == HttpRequest::Put || method == HttpRequest::Patch;
    if (!mayCarryBody) {
        // A body on a method that has none would otherwise be read as the next request:
        // a second request hidden from whatever looked at the first.
        if (contentLength > 0 || !codings.isEmpty()) {
            return nullptr;
        }
        auto *body = new HttpRequestRawBody(0, m_request);
        m_request->setBody(body);
        return std::make_unique<HttpContentDefinedSizeBodyReader>(body);
    }
    if (!codings.isEmpty()) {
        // Only a body framed by chunks alone is a framing at all (RFC 9112, 6.3); anything
        // else (identity, a compression, a list) leaves the body's end unknown: 400, and the
        // connection ends. Chunks themselves are not read here.
        if (codings.size() == 1
            && codings.first().trimmed().compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0) {
            *refusalStatusCode = 501;
        }
        return nullptr;
    }
    const auto *socket = qobject_cast<const QAbstractSocket *>(m_device);
    const QString peer = socket != nullptr ? PeerKey(socket->peerAddress()).toString() : QString();
    if (headers.isMultipart()) {
        const QByteArray boundary = headers.multipartBoundary();
        if (boundary.size() > m_limits.maxMultipartBoundarySize) {
            return nullptr;
        }
        // A declared length that no peer could ever be given is refused before anything is
        // read; an upload without one is charged as it grows.
        if (contentLength > m_limits.maxMultipartBodySize
            || (m_budget && contentLength > m_budget->shareLimit(HttpServerBudget::Kind::Spool))) {
            *refusalStatusCode = 413;
            return nullptr;
        }
        // With a bounded buffer the socket stops taking in data when it is full, so a fast sender
        // is held to the pace at which the body is read.
        if (auto *readSocket = qobject_cast<QAbstractSocket *>(m_device)) {
            readSocket->setReadBufferSize(m_limits.multipartSocketReadBufferSize);
        }
        if (m_budget) {
            m_charge = new HttpBudgetCharge(
                m_budget, HttpServerBudget::Kind::Spool, peer, m_request, contentLength);
        }
        auto *body = new HttpRequestMultipartRawBody(MultipartBoundary(boundary), m_request);
        m_request->setBody(body);
        return std::make_unique<HttpContentMultipartFormBodyReader>(body, m_limits, contentLength, m_charge);
    }
    // Without a length, a Content-Type announces a body whose end is unknown: 400. With neither,
    // the body is empty.
    if (contentLength < 0) {
        if (!headers.contentType().isEmpty()) {
            return nullptr;
        }
        auto *body = new HttpRequestRawBody(0, m_request);
        m_request->setBody(body);
        return std::make_unique<HttpContentDefinedSizeBodyReader>(body);
    }
    if (contentLength > m_limits.maxRawBodySize
        || (m_budget && contentLength > m_budget->shareLimit(HttpServerBudget::Kind::Memory))) {
        *refusalStatusCode = 413;
        return nullptr;
    }
    // An empty body needs no memory, so m_charge stays null and the reader runs without one.
    if (m_budget && contentLength > 0) {
        m_charge
            = new HttpBudgetCharge(m_budget, HttpServerBudget::Kind::Memory, peer, m_request, contentLength);
    }
    auto *body = new HttpRequestRawBody(contentLength, m_request);
    m_request->setBody(body);
    return std::make_unique<HttpContentDefinedSizeBodyReader>(body, m_charge);
}

} // namespace http_server_core_impl
