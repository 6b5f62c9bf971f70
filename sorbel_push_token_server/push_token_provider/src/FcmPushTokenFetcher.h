#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

#include "FcmServiceAccount.h"
#include "push_token/PushToken.h"

// Obtains an FCM access token for the organisation's own service account with the OAuth 2.0
// JWT-bearer grant: signs an RS256 assertion with the account's private key, posts it to the
// account's token endpoint and reads the reply.
//
// One fetcher serves one fetch: start() it once; it reports exactly once through done(), on
// the first of the reply and its time-out, and then deletes itself. Neither the key, the
// assertion nor the token is ever logged.
class FcmPushTokenFetcher : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 defaultTimeoutMillis = 1500;
    // A longer reply body fails the fetch instead of being held in memory.
    static constexpr qint64 maxReplyBodySize = 1024 * 1024;
    static constexpr qint64 assertionLifetimeSeconds = 3600;

    FcmPushTokenFetcher(const FcmServiceAccount &serviceAccount, QObject *parent);
    ~FcmPushTokenFetcher() override;

    // Before start(): how long to wait for the reply, and the clock behind "iat" and the
    // token's expiry (the current UTC time unless set).
    void setTimeoutMillis(qint64 timeoutMillis) { m_timeoutMillis = timeoutMillis; }
    void setClock(const Clock &clock) { m_clock = clock; }

    // Sends the token request.
    void start();

    // The token of a token endpoint's reply body ("access_token", "expires_in"); the null
    // token, with *errorString set and logged, when either is missing or malformed.
    PushToken parseResponse(const QByteArray &body, QString *errorString) const;
    // The signed JWT; empty when the private key cannot be loaded.
    QString createAssertion() const;

    // The OAuth scopes requested, separated by single spaces.
    static const QString &scope();

signals:
    // A token and an empty text, or the null token and the reason of the failure.
    void done(const PushToken &fcmPushToken, const QString &errorString);

public slots:
    void onNetworkReplyFinished();
    // Reports the result once; later calls are ignored.
    void finalize(const PushToken &fcmPushToken, const QString &errorString);

private:
    // Moves what has arrived of the reply body into m_replyBody, up to maxReplyBodySize;
    // false, after failing the fetch, when the body is longer.
    bool takeReplyBody(QObject *reply);

    FcmServiceAccount m_serviceAccount;
    qint64 m_timeoutMillis = defaultTimeoutMillis;
    Clock m_clock;
    QByteArray m_replyBody;
    bool m_isStarted = false;
    bool m_isFinalized = false;
};
