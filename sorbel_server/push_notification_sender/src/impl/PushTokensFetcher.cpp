/*
 * Fetches the push tokens with one GET request and reports them through done. start sets a
 * lifetime limit and sends the request; the body is collected piece by piece and parsed when the
 * reply has finished. The limit ends the fetcher whatever the network does, and the timer and the
 * network manager are its children, so they go with it.
 */
#include "impl/PushTokensFetcher.h"

#include "prime/Version.h"
#include "push_token/PushTokenServerReply.h"
#include "ssl/SslErrorUtil.h"
#include "timers/GreenTimer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QUrlQuery>

namespace push_notification_sender_impl {

PushTokensFetcher::PushTokensFetcher(const PushNotificationSenderSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{ }

PushTokensFetcher::~PushTokensFetcher() = default;

// The path is appended to the origin as plain text, so the origin must not end in a slash, or the
// path would start with two.
QUrl PushTokensFetcher::requestUrl() const
{
    QUrl url(m_settings.pushTokenServiceOrigin + QStringLiteral("/pushtoken/api/v1/push_tokens"));
    // The application shell sets the server's version as the application version.
    const Version version = Version::fromString(QCoreApplication::applicationVersion());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sorbel-version"), version.toString());
    url.setQuery(query);
    return url;
}

void PushTokensFetcher::start()
{
    if (m_settings.timeLimitScheduler) {
        // The scheduled call can come after the fetcher has deleted itself, hence the guarded
        // pointer. The timer in the other branch is a child and dies with the fetcher.
        m_settings.timeLimitScheduler(m_settings.pushTokensFetcherLifetimeMillis, [fetcher = QPointer(this)] {
            if (!fetcher.isNull())
                fetcher->deleteLater();
        });
    } else {
        auto *lifetimeTimer = new GreenTimer(this);
        connect(lifetimeTimer, &GreenTimer::timeout, this, &QObject::deleteLater);
        lifetimeTimer->setSingleShot(true);
        lifetimeTimer->start(m_settings.pushTokensFetcherLifetimeMillis);
    }

    auto *networkAccessManager = new QNetworkAccessManager(this);
    networkAccessManager->setAutoDeleteReplies(true);
    QNetworkReply *reply = networkAccessManager->get(QNetworkRequest(requestUrl()));
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeReplyBody(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onTokensReplyFinished(reply); });
    // Certificate errors are not ignored: the fetch fails.
    connect(reply, &QNetworkReply::sslErrors, this, &PushTokensFetcher::onSslErrors);
}

void PushTokensFetcher::takeReplyBody(QNetworkReply *reply)
{
    // One byte beyond the limit is kept as a mark. A body of exactly 1,048,576 bytes passes the
    // later size check; a longer one is stored as 1,048,577 bytes and is recognised as too long.
    const qint64 room = maxReplyBodySize + 1 - m_replyBody.size();
    if (room > 0)
        m_replyBody.append(reply->read(room));
    const qint64 rest = reply->bytesAvailable();
    if (rest > 0)
        reply->skip(rest);
}

void PushTokensFetcher::onSslErrors(const QList<QSslError> &errors)
{
    qCritical().noquote() << SslErrorUtil::listToString(errors);
}

void PushTokensFetcher::onTokensReplyFinished(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        QString url = reply->request().url().toString();
        // The query is cut off, so the log shows the plain address to open in the firewall.
        const qsizetype queryStart = url.indexOf(QLatin1Char('?'));
        if (queryStart >= 0)
            url.truncate(queryStart);
        qWarning().noquote() << QStringLiteral("Can't access the pushtoken API at: ") + QLatin1Char('"') + url
                + QLatin1Char('"') + QStringLiteral(". Likely you need to open this address in the firewall.")
                + QStringLiteral(
                    " Push notifications for mobile clients will not work until this issue is resolved.");
        // Returns without emitting done, so the receiver's tokens stay as they are. The fetcher is
        // not deleted here either; its lifetime limit does that.
        return;
    }
    // Takes bytes that no readyRead has delivered yet; the size check below needs the full count.
    takeReplyBody(reply);
    PushTokens pushTokens;
    if (m_replyBody.size() > maxReplyBodySize) {
        qWarning() << "The pushtoken server's reply is longer than" << maxReplyBodySize << "bytes";
    } else {
        pushTokens = PushTokenServerReply(m_replyBody).pushTokens();
    }
    m_replyBody.clear();
    // A reply that is too long is reported as null tokens.
    emit done(pushTokens);
    qDebug() << "Push tokens received successfully from pushtoken server";
    // Deferred, because this runs inside a signal of the reply, which belongs to the fetcher's own
    // network manager.
    deleteLater();
}

} // namespace push_notification_sender_impl
