/*
 * Converts between numbers and client platforms, with Unknown standing in for numbers outside the
 * table.
 */
#include "ClientType.h"

#include <QDebug>

ClientType ClientType::fromInt(int value)
{
    // A range test is enough because the values run from 0 to 6 without gaps; -1 and 7 both fail
    // it. A platform added after Web must become the new upper bound, or it is read as Unknown.
    if (value >= Unknown && value <= Web) {
        return ClientType(static_cast<Value>(value));
    }
    qCritical() << "Unexpected intValue:" << value;
    return ClientType(Unknown);
}

QString ClientType::name() const
{
    switch (m_value) {
    case Unknown:
        return QStringLiteral("Unknown");
    case Windows:
        return QStringLiteral("Windows");
    case MacOS:
        return QStringLiteral("MacOS");
    case LinuxDesktop:
        return QStringLiteral("LinuxDesktop");
    case Android:
        return QStringLiteral("Android");
    case iOS:
        return QStringLiteral("iOS");
    case Web:
        return QStringLiteral("Web");
    }
    const QString number = QString::number(m_value);
    qCritical() << "Unexpected m_value:" << number;
    return number;
}
