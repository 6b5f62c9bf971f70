#pragma once

#include "HttpSession.h"

#include <QByteArray>
#include <QtGlobal>

namespace http_request_processor_impl {

// The HTTP kit's cookie session ("SessionId") of a browser, with the user of its latest
// successful authentication. Only a mirror for the browser's convenience: the user a request
// acts for is kept by its own request context.
class SorbelHttpSession : public HttpSession
{
    Q_OBJECT

public:
    using HttpSession::HttpSession;

    qint64 userId() const { return m_userId; }
    void setUserId(qint64 userId) { m_userId = userId; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    void setUserSessionId(const QByteArray &userSessionId) { m_userSessionId = userSessionId; }

private:
    qint64 m_userId = -1;
    QByteArray m_userSessionId;
};

} // namespace http_request_processor_impl
