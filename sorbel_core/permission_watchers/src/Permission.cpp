/*
 * Holds one granted or denied answer and turns it into a readable sentence.
 */
#include "Permission.h"

Permission::Permission(bool granted, const QString &explanation)
    : m_granted(granted)
    , m_explanation(explanation)
{ }

QString Permission::toString() const
{
    QString text = QStringLiteral("Permission ");
    if (m_granted) {
        text += QStringLiteral("granted");
    } else {
        text += QStringLiteral("denied");
        if (!m_explanation.isEmpty())
            text += QStringLiteral(": ") + m_explanation;
    }
    // An explanation such as "UserStatus must be active." already ends in a full stop and gets no
    // second one.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}
