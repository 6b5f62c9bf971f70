/*
 * Appends the tag and error of each finished mail to m_outcomes. waitForOutcomes() counts from
 * construction, not from the call. m_context is the connection's receiver, so recording ends with
 * the probe.
 */
#include "support/SmtpClientProbe.h"

#include "test_support/EventLoopWaiter.h"

namespace email_kit_test {

SmtpClientProbe::SmtpClientProbe(SmtpClient *client)
{
    QObject::connect(client, &SmtpClient::mailMessageSendingFinished, &m_context,
        [this](const QString &mailTag, SmtpClientError error) {
            m_outcomes.append({mailTag, error});
        });
}

bool SmtpClientProbe::waitForOutcomes(int count, int timeoutMs) const
{
    return test_support::runEventLoopUntil([this, count] { return m_outcomes.size() >= count; }, timeoutMs);
}

} // namespace email_kit_test
