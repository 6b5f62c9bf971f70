#pragma once

#include <QString>

#include <stdexcept>

// The one exception of the data layer: where a database or storage call failed (class and
// method, ":" and the source line, as the thrower writes it) and what failed (the message,
// held as UTF-8 by the standard runtime error). Thrown by value, caught by reference.
class DataLayerException : public std::runtime_error
{
public:
    DataLayerException(const QString &where, const QString &what);

    const QString &where() const { return m_where; }

    // "DataLayerException at " + where + " - " + the message.
    QString toString() const;

private:
    QString m_where;
};
