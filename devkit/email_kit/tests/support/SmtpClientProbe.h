#pragma once

#include "SmtpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <ostream>

namespace email_kit_test {

// Records each outcome an SmtpClient reports, in order.
class SmtpClientProbe
{
public:
    struct Outcome
    {
        QString mailTag;
        SmtpClientError error;
        friend bool operator==(const Outcome &, const Outcome &) = default;
        friend void PrintTo(const Outcome &outcome, std::ostream *out)
        {
            *out << "{\"" << outcome.mailTag.toStdString() << "\", " << outcome.error.value() << "}";
        }
    };

    explicit SmtpClientProbe(SmtpClient *client);

    // Runs the event loop until count outcomes have come.
    bool waitForOutcomes(int count, int timeoutMs = 60000) const;

    QList<Outcome> m_outcomes;

private:
    QObject m_context;
};

} // namespace email_kit_test
