/*
 * Appends the socket's state and error on each stateChanged, so equal indexes in m_states and
 * m_errors belong to the same announcement.
 */
#include "support/SmtpSocketProbe.h"

#include "test_support/EventLoopWaiter.h"

namespace email_kit_test {

using email_kit_impl::SmtpSocket;

SmtpSocketProbe::SmtpSocketProbe(SmtpSocket *socket)
    : m_socket(socket)
{
    QObject::connect(socket, &SmtpSocket::stateChanged, &m_context, [this] {
        m_states.append(m_socket->state());
        m_errors.append(m_socket->error());
    });
}

// Looks at the socket's present state, while waitForState() counts recorded announcements and so
// misses those made before the probe existed.
bool SmtpSocketProbe::waitUntilSettled(int timeoutMs) const
{
    return test_support::runEventLoopUntil(
        [this] { return m_socket->state() == SmtpSocket::Ready || m_socket->hasGivenUp(); }, timeoutMs);
}

bool SmtpSocketProbe::waitForState(SmtpSocket::State state, int count, int timeoutMs) const
{
    return test_support::runEventLoopUntil(
        [this, state, count] { return this->count(state) >= count; }, timeoutMs);
}

int SmtpSocketProbe::count(SmtpSocket::State state) const
{
    return int(m_states.count(state));
}

} // namespace email_kit_test
