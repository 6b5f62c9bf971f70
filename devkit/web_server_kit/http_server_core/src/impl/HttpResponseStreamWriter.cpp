/*
 * Drives one response from its context to the socket. writeResponse() settles the Connection
 * field, prepares the body reader and then the head reader, and makes the first write(). From
 * there each bytes-written notification calls write() again, so no timer or loop is needed to keep
 * data moving. The response ends in onBytesWritten(), once both readers are done and the socket
 * holds nothing more.
 */
#include "HttpResponseStreamWriter.h"

#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpResponseBodyReader.h"
#include "HttpResponseHeadersReader.h"

#include "ssl/SocketEncryption.h"

#include <QBuffer>
#include <QSslSocket>

namespace http_server_core_impl {

namespace {

constexpr qint64 httpWriterHeadPiece = 2048;
constexpr qint64 httpWriterBodyPiece = 0x4000;
constexpr qint64 httpWriterSocketHighWater = 8192;

} // namespace

HttpResponseStreamWriter::HttpResponseStreamWriter(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpResponseStreamWriter::onBytesWritten);
    if (auto *sslSocket = qobject_cast<QSslSocket *>(socket)) {
        // On TLS the pace is that of the encrypted bytes actually sent.
        connect(
            sslSocket, &QSslSocket::encryptedBytesWritten, this, &HttpResponseStreamWriter::onBytesWritten);
    }
}

HttpResponseStreamWriter::~HttpResponseStreamWriter()
{
    reset();
}

// Deletion is deferred because this also runs inside socket notifications, where the objects may
// still be in use further up the call stack. The pointers are cleared at once, so late
// notifications find no response and return.
void HttpResponseStreamWriter::reset()
{
    if (m_context) {
        m_context->deleteLater();
    }
    m_context.clear();
    if (m_headReader != nullptr) {
        m_headReader->deleteLater();
        m_headReader = nullptr;
    }
    if (m_bodyReader != nullptr) {
        m_bodyReader->deleteLater();
        m_bodyReader = nullptr;
    }
}

qint64 HttpResponseStreamWriter::bytesWaitingInSocket() const
{
    qint64 waiting = m_socket->bytesToWrite();
    waiting += SocketEncryption::encryptedBytesToWrite(m_socket.data());
    return waiting;
}

qint64 HttpResponseStreamWriter::unsentBytes() const
{
    if (m_socket.isNull()) {
        return 0;
    }
    qint64 bytes = bytesWaitingInSocket();
    if (m_context) {
        // The whole body stays in memory until the response ends, however much has gone.
        if (const auto *buffer = qobject_cast<const QBuffer *>(m_context->response()->messageBody())) {
            bytes += buffer->size();
        }
    }
    return bytes;
}

bool HttpResponseStreamWriter::writeResponse(HttpRequestContext *context)
{
    if (m_socket.isNull() || context == nullptr) {
        return false;
    }
    // Drops whatever response was still being written, together with its context, before the new
    // context is taken over.
    reset();
    m_context = context;
    context->setParent(this);

    // The connection stays open only when the request asks for it and the response does
    // not refuse it; a response on a connection about to close says so.
    HttpHeaders &responseHeaders = context->response()->headers();
    const bool requestWantsKeepAlive = context->request()->headers().connection().contains(
        QLatin1String("keep-alive"), Qt::CaseInsensitive);
    const bool responseSaysClose
        = responseHeaders.connection().contains(QLatin1String("close"), Qt::CaseInsensitive);
    m_keepAlive = requestWantsKeepAlive && !responseSaysClose;
    if (!m_keepAlive && !responseSaysClose) {
        responseHeaders.setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    }
    m_isHeadOnly = context->request()->method() == HttpRequest::Head;

    // The order matters: preparing the body reader sets length and range fields and possibly the
    // status, and the head reader then copies them into its buffer. The Connection field has to be
    // in place by then too.
    m_bodyReader = HttpResponseBodyReader::create(context, this);
    if (m_bodyReader == nullptr) {
        return false;
    }
    m_headReader = new HttpResponseHeadersReader(this);
    if (!m_headReader->prepare(context)) {
        return false;
    }
    return write() != -1;
}

// Hands over at most one head piece and one body piece per call, and returns their sum, 0 when
// nothing could be written now, or -1 on failure.
qint64 HttpResponseStreamWriter::write()
{
    if (m_socket.isNull() || m_headReader == nullptr || m_bodyReader == nullptr) {
        return -1;
    }
    qint64 headCount = 0;
    if (!m_headReader->atEnd()) {
        headCount = m_headReader->writeTo(m_socket, httpWriterHeadPiece);
        if (headCount == -1) {
            return -1;
        }
        // No body byte may go out before the last head byte, so an unfinished head ends the call
        // here.
        if (!m_headReader->atEnd()) {
            return headCount;
        }
    }
    // The limit is checked before a piece is added, not after: with 8191 bytes waiting, a full
    // piece of 16384 still goes in, making 24575. A HEAD response stops here for good, since its
    // body reader only served to fill in the header fields.
    if (m_isHeadOnly || bytesWaitingInSocket() >= httpWriterSocketHighWater) {
        return headCount;
    }
    const qint64 bodyCount = m_bodyReader->writeTo(m_socket, httpWriterBodyPiece);
    if (bodyCount == -1) {
        return -1;
    }
    return headCount + bodyCount;
}

void HttpResponseStreamWriter::onBytesWritten(qint64 bytes)
{
    if (m_context.isNull() || m_headReader == nullptr || m_bodyReader == nullptr) {
        return;
    }
    emit progressed();
    const qint64 written = bytes == -1 ? -1 : write();
    if (written == -1) {
        emit error();
        return;
    }
    if (!m_headReader->atEnd() || (!m_isHeadOnly && !m_bodyReader->atEnd())) {
        return;
    }
    // Bytes written just now will bring a further notification, so the end is declared only by a
    // call that wrote nothing and found the socket empty.
    if (bytesWaitingInSocket() > 0 || written > 0) {
        return;
    }
    const bool keepAlive = m_keepAlive;
    // The reset comes before the signal so that isBusy() is already false and a slot can start the
    // next response directly.
    reset();
    emit finished(keepAlive);
}

} // namespace http_server_core_impl
