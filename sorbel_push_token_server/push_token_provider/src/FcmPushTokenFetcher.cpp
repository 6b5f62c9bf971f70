/*
 * Runs one token request from signing to result. start() arms the time-out, has createAssertion()
 * build the signed JWT and posts it as a form. The reply's signals gather the body in m_replyBody
 * through takeReplyBody(), and parseResponse() turns it into a PushToken. Success, failure and
 * time-out all end in finalize(), where m_isFinalized lets the first one win.
 */
#include "FcmPushTokenFetcher.h"

#include "JsonWebToken.h"
#include "impl/PrivateKey.h"
#include "timers/GreenTimer.h"
#include "json/JsonReader.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrlQuery>

FcmPushTokenFetcher::FcmPushTokenFetcher(const FcmServiceAccount &serviceAccount, QObject *parent)
    : QObject(parent)
    , m_serviceAccount(serviceAccount)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{ }

FcmPushTokenFetcher::~FcmPushTokenFetcher() = default;

const QString &FcmPushTokenFetcher::scope()
{
    // Joined on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString scope = QStringList {
        QStringLiteral("https://www.googleapis.com/auth/cloud-platform"),
        QStringLiteral("https://www.googleapis.com/auth/datastore"),
        QStringLiteral("https://www.googleapis.com/auth/devstorage.read_write"),
        QStringLiteral("https://www.googleapis.com/auth/firebase"),
        QStringLiteral("https://www.googleapis.com/auth/identitytoolkit"),
        QStringLiteral("https://www.googleapis.com/auth/userinfo.email"),
    }.join(QLatin1Char(' '));
    return scope;
}

void FcmPushTokenFetcher::start()
{
    // A second request would append its body to the same m_replyBody.
    if (m_isStarted) {
        qCritical() << "Fetch already started";
        return;
    }
    m_isStarted = true;

    // As a child of the fetcher, the timer is deleted with it when the reply comes first.
    auto *timer = new GreenTimer(this);
    connect(timer, &GreenTimer::timeout, this, [this] { finalize(PushToken(), QStringLiteral("Timeout")); });
    connect(timer, &GreenTimer::timeout, timer, &QObject::deleteLater);
    timer->setInterval(m_timeoutMillis);
    timer->setSingleShot(true);
    timer->start();

    const QString assertion = createAssertion();

    // The grant type is encoded beforehand, so that its colons go out as %3A; the assertion is
    // made of Base64url characters and dots, which need no encoding.
    // An empty assertion still goes out as "assertion=", not as a bare name.
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("assertion"), assertion.isNull() ? QString(QLatin1String("")) : assertion);
    query.addQueryItem(QStringLiteral("grant_type"),
        QString::fromLatin1(
            QUrl::toPercentEncoding(QStringLiteral("urn:ietf:params:oauth:grant-type:jwt-bearer"))));
    const QByteArray body = query.toString(QUrl::FullyEncoded).toUtf8();

    QNetworkRequest request(m_serviceAccount.tokenUri());
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));

    // The manager is a child too, so deleting the fetcher after a time-out also ends the transfer.
    // It deletes finished replies itself, which is why no slot here does.
    auto *networkAccessManager = new QNetworkAccessManager(this);
    networkAccessManager->setAutoDeleteReplies(true);
    QNetworkReply *reply = networkAccessManager->post(request, body);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeReplyBody(reply); });
    connect(reply, &QNetworkReply::finished, this, &FcmPushTokenFetcher::onNetworkReplyFinished);
}

// Runs on each readyRead and once more on finished, for the rest. False tells the caller to stop:
// the object is no reply, or the result has been reported.
bool FcmPushTokenFetcher::takeReplyBody(QObject *object)
{
    auto *reply = qobject_cast<QNetworkReply *>(object);
    if (!reply || m_isFinalized)
        return false;
    // One byte more than allowed tells a body that is too long.
    m_replyBody += reply->read(maxReplyBodySize + 1 - m_replyBody.size());
    // With 1048576 bytes held, the read asks for 1 more; if it arrives, the size is 1048577 and
    // the fetch fails.
    if (m_replyBody.size() <= maxReplyBodySize)
        return true;
    m_replyBody.clear();
    // Must come before abort(), which emits finished at once: onNetworkReplyFinished() then finds
    // m_isFinalized set and returns. The other way round, the cancellation would be reported
    // instead of the length.
    finalize(PushToken(),
        QStringLiteral("The token endpoint's reply is longer than ") + QString::number(maxReplyBodySize)
            + QStringLiteral(" bytes"));
    reply->abort();
    return false;
}

void FcmPushTokenFetcher::onNetworkReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply) {
        finalize(PushToken(), QStringLiteral("QNetworkReply expected"));
        return;
    }
    if (m_isFinalized)
        return;
    // An HTTP error status counts as an error here as well, so the body of a refusal is not
    // parsed.
    if (reply->error() != QNetworkReply::NoError) {
        finalize(PushToken(), reply->errorString());
        return;
    }
    if (!takeReplyBody(reply))
        return;
    QString errorString;
    const PushToken token = parseResponse(m_replyBody, &errorString);
    finalize(token, errorString);
}

void FcmPushTokenFetcher::finalize(const PushToken &fcmPushToken, const QString &errorString)
{
    // The reply and the time-out may both arrive, even in the same turn: only the first counts.
    if (m_isFinalized)
        return;
    // Set before done() is emitted, so that a receiver that triggers finalize() again has no
    // effect.
    m_isFinalized = true;
    if (!errorString.isEmpty())
        qCritical() << errorString;
    emit done(fcmPushToken, errorString);
    // Deferred, because this may run inside a signal of the timer or the reply, which the fetcher
    // owns.
    deleteLater();
}

PushToken FcmPushTokenFetcher::parseResponse(const QByteArray &body, QString *errorString) const
{
    JsonReader reader(body);
    const qint64 expiresIn = reader.readInt64(QStringLiteral("expires_in"));
    const QString accessToken = reader.readString(QStringLiteral("access_token"), JsonReader::NotBlank);
    if (reader.hasErrors()) {
        *errorString = reader.errorText();
        qCritical() << *errorString;
        return PushToken();
    }
    errorString->clear();
    // The lifetime counts from the moment of parsing: expires_in 3599 read at 12:00:00 gives
    // 12:59:59. toUTC() covers a clock that returns local time.
    return PushToken(accessToken.toUtf8(), m_clock().toUTC().addSecs(expiresIn));
}

QString FcmPushTokenFetcher::createAssertion() const
{
    JsonWebToken token;
    token.setAlgorithm(JsonWebToken::RS256);
    token.setKeyId(m_serviceAccount.privateKeyId());
    token.setIssuer(m_serviceAccount.clientEmail());
    token.setAudience(m_serviceAccount.tokenUri().toString());
    // One clock reading serves both claims, so they lie exactly 3600 seconds apart: iat 1700000000
    // gives exp 1700003600.
    const qint64 issuedAt = m_clock().toSecsSinceEpoch();
    token.setIssuedAt(issuedAt);
    token.setExpirationTime(issuedAt + assertionLifetimeSeconds);
    token.setClaim(QStringLiteral("scope"), scope());

    QString pem = m_serviceAccount.privateKey();
    // Turns the two characters backslash and n into a real line break, because the PEM reader
    // needs its header and footer on lines of their own.
    pem.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    push_token_provider_impl::PrivateKey privateKey;
    // A key that does not load has been logged by the loader; the signature, and with it the
    // whole assertion, is then empty, and the request goes out all the same.
    privateKey.loadFromString(pem);
    return token.toString(privateKey);
}
