#pragma once

#include "PushNotificationSenderSettings.h"
#include "push_token/PushTokens.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkReply;
class QSslError;

namespace push_notification_sender_impl {

// One request to the push-token service for the current FCM and APNs access tokens.
//
// The fetcher lives at most the lifetime of the settings from start(): deleting it aborts a
// request still under way, and then nothing is reported. It deletes itself after the reply.
class PushTokensFetcher : public QObject
{
    Q_OBJECT

public:
    // The part of the service's reply that is read; a longer reply counts as unreadable.
    static constexpr qint64 maxReplyBodySize = 1024 * 1024;

    PushTokensFetcher(const PushNotificationSenderSettings &settings, QObject *parent);
    ~PushTokensFetcher() override;

    // Sends the request.
    void start();

    // The service origin, the tokens path and the query "sorbel-version" with the server's
    // four-part version.
    QUrl requestUrl() const;

signals:
    // The tokens of the reply; null tokens when it could not be read or carried none. At most
    // once, and not at all on a network or HTTP error.
    void done(const PushTokens &pushTokens);

private:
    void onTokensReplyFinished(QNetworkReply *reply);
    static void onSslErrors(const QList<QSslError> &errors);
    // Appends what has arrived of the body, up to one byte more than maxReplyBodySize.
    void takeReplyBody(QNetworkReply *reply);

    PushNotificationSenderSettings m_settings;
    QByteArray m_replyBody;
};

} // namespace push_notification_sender_impl
