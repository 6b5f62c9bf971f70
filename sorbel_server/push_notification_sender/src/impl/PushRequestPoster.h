#pragma once

#include "PushNotificationSenderSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QSslError;

namespace push_notification_sender_impl {

// Where push requests leave the server, and where push content is encrypted for the device.
//
// One poster serves the process: every FCM and APNs request goes through its one network access
// manager, so connections to a push service are reused. The outcome of a push is only logged:
// a success not at all, a failure with the service's answer. A run of requests (from one under
// way to none) tells its first failure at once and the others in one line with their count and
// the last of them when the run ends (or, in a run that does not end, once a minute), so a
// message to every account that the service refuses does not write a line per account; the
// same holds for TLS errors. Main thread only.
class PushRequestPoster : public QObject
{
public:
    // The part of a failed push's answer that is read and logged; the rest is skipped.
    static constexpr qint64 maxReplyBodySize = 1024 * 1024;
    // The transfer time-out of a request that does not bring one of its own.
    static constexpr int defaultTransferTimeoutMillis = 30000;

    // The single poster, made with its network access manager on the first call.
    static PushRequestPoster *instance();

    // The Base64 text of the object's compact JSON sealed with the key: 16 random
    // initialisation-vector bytes followed by the AES-256-CTR ciphertext. An empty text when
    // the encryption fails (a key that is not 32 bytes, for one); the cipher logs why.
    static QString encryptToBase64(const QJsonObject &object, const QByteArray &key);

    // Sends the body, indented, as a POST with the request's URL and headers. The request's
    // transfer time-out (defaultTransferTimeoutMillis when it has none) is its time limit; with
    // a scheduler, the scheduler keeps that limit instead (see
    // PushNotificationSenderSettings::timeLimitScheduler).
    void post(const QNetworkRequest &request, const QJsonObject &body,
        const PushNotificationSenderSettings::TimeLimitScheduler &timeLimitScheduler = {});

    // How long a run may go on before the failures not told yet are told.
    static constexpr qint64 failureLineIntervalMillis = 60000;

private:
    PushRequestPoster();
    ~PushRequestPoster() override;

    void onSslErrors(const QList<QSslError> &errors);
    void onNetworkReplyFinished(QNetworkReply *reply, const QByteArray &body);
    void onFailure(QNetworkReply *reply, const QByteArray &body);
    // Tells the failures of the run not told yet, in one line.
    void tellUntoldFailures();
    // Appends what has arrived of the reply's body to *body, up to maxReplyBodySize, and skips
    // the rest.
    static void takeReplyBody(QNetworkReply *reply, QByteArray *body);

    QNetworkAccessManager *m_networkAccessManager = nullptr;
    qint64 m_requestsUnderWay = 0;
    bool m_isFailureToldInRun = false;
    bool m_isSslErrorToldInRun = false;
    qint64 m_untoldFailures = 0;
    qint64 m_untoldSslErrors = 0;
    QString m_lastUntoldError;
    QString m_lastUntoldBody;
    QElapsedTimer m_sinceFailureLine;
};

} // namespace push_notification_sender_impl
