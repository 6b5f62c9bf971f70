/*
 * Collects status, headers and body, and announces the finished answer through responseReady. The
 * response owns its body device, and dropBody retires the previous one whenever a new body is set.
 * The overload of setMessageBody that takes bytes only stores them, while the one that takes a
 * device also emits the signal, so status and headers must be set before calling that one.
 */
#include "HttpResponse.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFileDevice>

HttpResponse::HttpResponse(QObject *parent)
    : QObject(parent)
{
    // Default that setHeader on "Connection" can replace.
    m_headers.addHeader(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
}

void HttpResponse::setContentType(const QString &contentType)
{
    m_headers.setHeader(QStringLiteral("Content-Type"), contentType);
}

void HttpResponse::addCookie(const HttpCookie &cookie)
{
    // Appends rather than sets: setHeader would discard the cookies added earlier.
    m_headers.addHeader(QStringLiteral("Set-Cookie"), cookie.toSetCookieValue());
}

void HttpResponse::dropBody()
{
    if (m_body != nullptr) {
        m_body->close();
        // Deletion waits for the event loop, so code still on the call stack of the old device
        // does not lose it; the pointer is cleared at once.
        m_body->deleteLater();
        m_body = nullptr;
    }
}

void HttpResponse::setMessageBody(const QByteArray &bytes)
{
    dropBody();
    auto *buffer = new QBuffer(this);
    if (!buffer->open(QIODevice::ReadWrite)) {
        qCritical() << "Failed to open QBuffer for Read/Write";
        buffer->close();
        buffer->deleteLater();
        return;
    }
    buffer->write(bytes);
    // Writing left the position at the end; without the rewind a reader would get no bytes.
    buffer->seek(0);
    m_body = buffer;
}

void HttpResponse::setMessageBody(QIODevice *device)
{
    if (device == nullptr) {
        return;
    }
    dropBody();
    if (device->isOpen()) {
        device->setParent(this);
        m_body = device;
        device->seek(0);
    } else {
        qCritical() << "Failed to set QIODevice for Read/Write";
    }
    // Looks at the content type already stored, so setContentType has to come before this call for
    // the tag to be added.
    if (m_body != nullptr && m_headers.contentType() == QLatin1String("application/octet-stream")) {
        if (auto *file = qobject_cast<QFileDevice *>(m_body)) {
            const QByteArray identity = file->fileName().toUtf8()
                + file->fileTime(QFileDevice::FileModificationTime).toString(Qt::ISODateWithMs).toUtf8();
            m_headers.setHeader(QStringLiteral("ETag"),
                QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex()));
        }
    }
    emit responseReady();
}

void HttpResponse::sendMessageBody(const QByteArray &bytes)
{
    setMessageBody(bytes);
    emit responseReady();
}

void HttpResponse::sendStatusCode(const HttpResponseStatusCode &statusCode)
{
    m_statusCode = statusCode;
    emit responseReady();
}

void HttpResponse::redirect(const QString &location, const HttpResponseStatusCode &statusCode)
{
    // A 307 is kept, while a 200 or 404 passed by mistake turns into 303.
    m_statusCode = statusCode.isRedirection() ? statusCode : HttpResponseStatusCode(303);
    m_headers.setHeader(QStringLiteral("Location"), location);
    emit responseReady();
}

QByteArray HttpResponse::statusLine() const
{
    return "HTTP/1.1 " + QByteArray::number(m_statusCode.value()) + ' '
        + m_statusCode.reasonPhrase().toUtf8();
}

void HttpResponse::setBodyReservation(qint64 bytes)
{
    // Every negative value is folded into -1, so going from -1 to -5 counts as no change and emits
    // nothing.
    bytes = qMax<qint64>(-1, bytes);
    if (bytes == m_bodyReservation) {
        return;
    }
    m_bodyReservation = bytes;
    emit bodyReservationChanged();
}
