#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The state of one permission item: explicitly denied, explicitly granted, or inherited
// from the layer beneath.
class PermissionState
{
public:
    enum Value : qint8 {
        Denied = 0,
        Granted = 1,
        Inherited = 2,
    };

    constexpr PermissionState() = default;
    constexpr PermissionState(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Inherited.
    static PermissionState fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // Denied, Granted, Inherited, in this order; built once.
    static const QList<PermissionState> &allValues();

    // The result of putting the layer value upper on top of this value: upper, unless upper is
    // Inherited, in which case this value.
    PermissionState overlaidWith(const PermissionState &upper) const;

    friend constexpr bool operator==(PermissionState a, PermissionState b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(PermissionState a, PermissionState b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(PermissionState a, PermissionState b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Inherited;
};
