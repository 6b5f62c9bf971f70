#pragma once

#include <QString>

// The answer to one permission question: granted or denied, with an explanation of a denial
// (empty when there is nothing to say). Watchers never set an explanation on a grant.
class Permission
{
public:
    Permission() = default;
    Permission(bool granted, const QString &explanation);

    bool isGranted() const { return m_granted; }
    bool isDenied() const { return !m_granted; }
    const QString &explanation() const { return m_explanation; }

    // "Permission granted." or "Permission denied[: <explanation>]." with exactly one final
    // full stop; the explanation of a grant is not shown.
    QString toString() const;

    friend bool operator==(const Permission &a, const Permission &b)
    {
        return a.m_granted == b.m_granted && a.m_explanation == b.m_explanation;
    }
    friend bool operator!=(const Permission &a, const Permission &b) { return !(a == b); }

private:
    bool m_granted = false;
    QString m_explanation;
};
