/*
 * Turns an error value into two texts, the name of its constant and a sentence for display. Both
 * switches list the five constants without a default, so a number that came in through fromInt and
 * matches none falls through to the code after the switch.
 */
#include "SmtpClientError.h"

#include <QDebug>

QString SmtpClientError::name() const
{
    switch (m_value) {
    case NoError:
        return QStringLiteral("NoError");
    case ConnectionError:
        return QStringLiteral("ConnectionError");
    case AuthError:
        return QStringLiteral("AuthError");
    case SmtpServerError:
        return QStringLiteral("SmtpServerError");
    case InconsistentStateError:
        return QStringLiteral("InconsistentStateError");
    }
    // With 9 from fromInt, the log gets the number and the caller gets "Unknown(9)".
    qCritical() << "Unexpected SmtpClientError::m_value:" << m_value;
    return QStringLiteral("Unknown(%1)").arg(m_value);
}

QString SmtpClientError::description() const
{
    switch (m_value) {
    case NoError:
        return QString();
    case ConnectionError:
        return QStringLiteral("Connection to SMTP server failed");
    case AuthError:
        return QStringLiteral("Authentication to SMTP server failed");
    case SmtpServerError:
        return QStringLiteral("SMTP server internal error occurred");
    case InconsistentStateError:
        return QStringLiteral("Inconsistent state error");
    }
    // The number stays in the text, as with "Unhandled case: 9"; unlike name(), nothing is logged
    // here.
    return QStringLiteral("Unhandled case: ") + QString::number(m_value);
}
