#pragma once

#include <QString>

// One entry of a header or query-item list. The default pair is the null pair that a lookup
// which finds nothing answers.
class HttpNameValuePair
{
public:
    HttpNameValuePair() = default;
    HttpNameValuePair(const QString &name, const QString &value);

    bool isNull() const { return m_isNull; }
    const QString &name() const { return m_name; }
    const QString &value() const { return m_value; }

    bool operator==(const HttpNameValuePair &other) const = default;

private:
    bool m_isNull = true;
    QString m_name;
    QString m_value;
};
