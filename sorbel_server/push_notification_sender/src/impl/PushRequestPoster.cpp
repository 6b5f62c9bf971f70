/*
 * Posts JSON push requests through one shared network access manager and condenses their failures
 * into few log lines. Each post raises a count of requests under way and each finished reply
 * lowers it; the time from the first request to a count of zero is a run. The first failure and
 * the first TLS error of a run are logged at once, later ones are counted and told together. Reply
 * bodies are gathered as they arrive, up to a limit, so that a failure can be logged with its
 * answer.
 */
#include "impl/PushRequestPoster.h"

#include "crypt/AesCrypt.h"
#include "ssl/SslErrorUtil.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>

#include <memory>

namespace push_notification_sender_impl {

PushRequestPoster *PushRequestPoster::instance()
{
    // Kept until the process ends, like the connections it holds.
    static PushRequestPoster *const poster = new PushRequestPoster();
    return poster;
}

PushRequestPoster::PushRequestPoster()
    : m_networkAccessManager(new QNetworkAccessManager(this))
{
    m_networkAccessManager->setAutoDeleteReplies(true);
}

PushRequestPoster::~PushRequestPoster() = default;

QString PushRequestPoster::encryptToBase64(const QJsonObject &object, const QByteArray &key)
{
    const QByteArray plainData = QJsonDocument(object).toJson(QJsonDocument::Compact);
    AesCrypt crypt;
    const QByteArray sealedData = crypt.encrypt(plainData, key);
    if (sealedData.isEmpty())
        return QString();
    return QString::fromLatin1(sealedData.toBase64());
}

void PushRequestPoster::post(const QNetworkRequest &request, const QJsonObject &body,
    const PushNotificationSenderSettings::TimeLimitScheduler &timeLimitScheduler)
{
    QNetworkRequest timedRequest(request);
    if (timedRequest.transferTimeout() <= 0)
        timedRequest.setTransferTimeout(defaultTransferTimeoutMillis);
    // Read before the scheduler branch sets the time-out to 0, which turns off Qt's own limit;
    // otherwise the scheduler would be given 0 too.
    const int limitMillis = timedRequest.transferTimeout();
    if (timeLimitScheduler)
        timedRequest.setTransferTimeout(0);
    QNetworkReply *reply
        = m_networkAccessManager->post(timedRequest, QJsonDocument(body).toJson(QJsonDocument::Indented));
    if (timeLimitScheduler) {
        // Ends as a transfer time-out does: the reply finishes with an error, which is logged.
        timeLimitScheduler(limitMillis, [guarded = QPointer(reply)] {
            // The reply is deleted automatically once it has finished, often long before the
            // limit, so the callback holds a guarded pointer and aborts only a reply that still
            // runs.
            if (!guarded.isNull() && guarded->isRunning())
                guarded->abort();
        });
    }
    ++m_requestsUnderWay;
    // Shared by the two lambdas below, so the buffer lives as long as their connections to the
    // reply.
    auto replyBody = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, reply,
        [reply, replyBody] { takeReplyBody(reply, replyBody.get()); });
    connect(reply, &QNetworkReply::sslErrors, this, &PushRequestPoster::onSslErrors);
    connect(reply, &QNetworkReply::finished, this, [this, reply, replyBody] {
        // Takes what is still unread before the failure is logged.
        takeReplyBody(reply, replyBody.get());
        onNetworkReplyFinished(reply, *replyBody);
    });
}

// Skipping the excess keeps it from piling up in the reply's own buffer. With 1,048,000 bytes
// stored and 2,000 arriving, 576 are appended and 1,424 skipped.
void PushRequestPoster::takeReplyBody(QNetworkReply *reply, QByteArray *body)
{
    const qint64 room = maxReplyBodySize - body->size();
    if (room > 0)
        body->append(reply->read(room));
    const qint64 rest = reply->bytesAvailable();
    if (rest > 0)
        reply->skip(rest);
}

void PushRequestPoster::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the request fails, and its reply logs that.
    if (m_isSslErrorToldInRun) {
        ++m_untoldSslErrors;
        return;
    }
    m_isSslErrorToldInRun = true;
    qCritical().noquote() << SslErrorUtil::listToString(errors);
}

void PushRequestPoster::onNetworkReplyFinished(QNetworkReply *reply, const QByteArray &body)
{
    // Lowered on success and failure alike, or the run would never end. The failure is recorded
    // before the test for the end of the run, so the run's last failure is in its closing line.
    --m_requestsUnderWay;
    if (reply->error() != QNetworkReply::NoError)
        onFailure(reply, body);
    if (m_requestsUnderWay > 0)
        return;
    tellUntoldFailures();
    m_isFailureToldInRun = false;
    m_isSslErrorToldInRun = false;
}

// If 1,000 requests fail within a minute, the first is logged here and the other 999 in one line
// when the run ends.
void PushRequestPoster::onFailure(QNetworkReply *reply, const QByteArray &body)
{
    if (!m_isFailureToldInRun) {
        m_isFailureToldInRun = true;
        m_sinceFailureLine.start();
        // Quoted with the framework's escapes: an answer cannot break the log line.
        qWarning() << "Cannot send push notification:" << reply->errorString() << ";"
                   << QString::fromUtf8(body);
        return;
    }
    ++m_untoldFailures;
    m_lastUntoldError = reply->errorString();
    m_lastUntoldBody = QString::fromUtf8(body);
    // The interval is checked only when a failure arrives; no timer runs. With failures at 0, 10
    // and 70 seconds, the third finds 70,000 ms elapsed and tells two at once, then the minute
    // starts anew.
    if (m_sinceFailureLine.elapsed() >= failureLineIntervalMillis) {
        tellUntoldFailures();
        m_sinceFailureLine.start();
    }
}

void PushRequestPoster::tellUntoldFailures()
{
    if (m_untoldSslErrors > 0)
        qCritical() << "TLS errors of" << m_untoldSslErrors << "more push requests";
    if (m_untoldFailures > 0) {
        qWarning() << "Cannot send" << m_untoldFailures
                   << "more push notifications, the last:" << m_lastUntoldError << ";" << m_lastUntoldBody;
    }
    // Reset after each telling, also in the middle of a run, so no failure is counted in two
    // lines.
    m_untoldSslErrors = 0;
    m_untoldFailures = 0;
    m_lastUntoldError.clear();
    m_lastUntoldBody.clear();
}

} // namespace push_notification_sender_impl
