#pragma once

#include "impl/SmtpSocket.h"

#include <QList>

namespace email_kit_test {

// Records each state an SmtpSocket announces, with the error it held at that moment.
class SmtpSocketProbe
{
public:
    explicit SmtpSocketProbe(email_kit_impl::SmtpSocket *socket);

    // Runs the event loop until the socket is Ready or has given up for good.
    bool waitUntilSettled(int timeoutMs = 60000) const;
    // Runs the event loop until the socket has announced the state count times.
    bool waitForState(email_kit_impl::SmtpSocket::State state, int count = 1, int timeoutMs = 60000) const;
    int count(email_kit_impl::SmtpSocket::State state) const;

    QList<email_kit_impl::SmtpSocket::State> m_states;
    QList<email_kit_impl::SmtpSocketError> m_errors;

private:
    email_kit_impl::SmtpSocket *m_socket;
    // Ends the recording when the probe goes first.
    QObject m_context;
};

} // namespace email_kit_test
