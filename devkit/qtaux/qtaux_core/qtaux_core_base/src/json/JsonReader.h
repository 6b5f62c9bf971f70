#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "json/JsonReaderErrors.h"

// Reads values out of a JSON document by textual paths such as "items[2].name" or
// "items.length". Problems (bad JSON, bad path, missing or blank value, wrong type) are
// collected instead of stopping the caller: read every value, then test hasErrors() once.
//
// Path syntax: parts separated by "."; each part is an optional key ([A-Za-z_][A-Za-z0-9_]*)
// followed by array indexes in square brackets. "length" as the last part of a path that
// reaches an array yields its element count. A path may start with an index when the root is
// an array; the empty path addresses the root.
class JsonReader
{
public:
    enum StringReadMode : int {
        // Must exist and not be blank; the trimmed text is returned.
        NotBlank = 0,
        // Must exist; the text is returned unchanged, even when empty.
        Required = 1,
        // The text is returned unchanged; a missing value gives an empty text and no error.
        Optional = 2,
    };

    explicit JsonReader(const QByteArray &json);

    // Strings as they are, booleans as "true" or "false", numbers with 6 significant digits.
    QString readString(const QString &path, StringReadMode mode);
    // An integral JSON number up to 2^53 in magnitude, or a string of decimal digits that
    // fits 64 bits; 0 after recording an error otherwise.
    qint64 readInt64(const QString &path);

    bool hasErrors() const { return !m_errors.isEmpty(); }
    JsonReaderErrors errors() const { return m_errors; }
    // The errors in their print form, errors().toString().
    QString errorText() const { return m_errors.toString(); }

    // The value at the path: the undefined value for a missing object member, the null value
    // after recording an error when the path is invalid or cannot be followed.
    QJsonValue valueAt(const QString &path);
    // The steps of a path (keys and index texts); on failure an empty list and *error set.
    static QStringList parsePath(const QString &path, QString *error);

private:
    QString stringFromValue(const QJsonValue &value, const QString &path, StringReadMode mode);

    QJsonValue m_root;
    JsonReaderErrors m_errors;
};
