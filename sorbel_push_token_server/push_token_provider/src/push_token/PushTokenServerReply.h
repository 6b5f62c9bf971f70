#pragma once

#include <QByteArray>
#include <QString>

#include "push_token/PushTokenServerError.h"
#include "push_token/PushTokens.h"

// What the push-token web service answered: both access tokens, or the error it reports.
class PushTokenServerReply
{
public:
    // Both tokens null, no error, empty details.
    PushTokenServerReply();
    // The reply read from a response body; a body that is not JSON leaves the default reply.
    explicit PushTokenServerReply(const QByteArray &body);

    const PushTokens &pushTokens() const { return m_pushTokens; }
    void setPushTokens(const PushTokens &pushTokens) { m_pushTokens = pushTokens; }

    PushTokenServerError serverError() const { return m_serverError; }
    const QString &serverErrorDetails() const { return m_serverErrorDetails; }
    void setServerError(PushTokenServerError serverError, const QString &details);

    // The tokens' print forms (lengths only), the error code and its details.
    QString toString() const;

private:
    PushTokens m_pushTokens;
    PushTokenServerError m_serverError;
    QString m_serverErrorDetails;
};
