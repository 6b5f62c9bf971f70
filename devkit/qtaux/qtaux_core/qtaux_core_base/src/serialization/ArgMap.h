#pragma once

#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A record of single typed values under signed 16-bit keys, stored as one ArgList of
// (Int16 key, ByteArray holding a one-element ArgList) pairs in ascending key order.
// A value is returned only when its stored kind is exactly the one asked for; keys a reader
// does not ask for are carried along unread. Copies share the map until one changes.
class ArgMap
{
public:
    ArgMap() = default;

    // Replaces the whole content of *out on success; on failure *out is unchanged.
    // Nothing is logged.
    static bool fromByteArray(const QByteArray &bytes, ArgMap *out);
    QByteArray toByteArray() const;

    bool getBool(qint16 key, bool *out) const;
    bool valueBool(qint16 key, bool defaultValue) const;
    void setBool(qint16 key, bool value);

    bool getByteArray(qint16 key, QByteArray *out) const;
    QByteArray valueByteArray(qint16 key, const QByteArray &defaultValue) const;
    void setByteArray(qint16 key, const QByteArray &value);

    bool getInt32(qint16 key, qint32 *out) const;
    qint32 valueInt32(qint16 key, qint32 defaultValue) const;
    void setInt32(qint16 key, qint32 value);

    bool getInt64(qint16 key, qint64 *out) const;
    qint64 valueInt64(qint16 key, qint64 defaultValue) const;
    void setInt64(qint16 key, qint64 value);

    bool getInt64List(qint16 key, QList<qint64> *out) const;
    QList<qint64> valueInt64List(qint16 key, const QList<qint64> &defaultValue) const;
    void setInt64List(qint16 key, const QList<qint64> &value);

    bool getInt8(qint16 key, qint8 *out) const;
    qint8 valueInt8(qint16 key, qint8 defaultValue) const;
    void setInt8(qint16 key, qint8 value);

    bool getString(qint16 key, QString *out) const;
    QString valueString(qint16 key, const QString &defaultValue) const;
    void setString(qint16 key, const QString &value);

    bool getStringList(qint16 key, QStringList *out) const;
    QStringList valueStringList(qint16 key, const QStringList &defaultValue) const;
    void setStringList(qint16 key, const QStringList &value);

    bool contains(qint16 key) const { return m_values.contains(key); }
    // Removes the key and its value; false when it was not present.
    bool remove(qint16 key) { return m_values.remove(key) > 0; }
    bool isEmpty() const { return m_values.isEmpty(); }
    qsizetype size() const { return m_values.size(); }
    QList<qint16> keys() const { return m_values.keys(); }
    void clear() { m_values.clear(); }

    // ArgMap[3=Bool:true, 7=String[abc]]
    QString toString() const;

    friend bool operator==(const ArgMap &a, const ArgMap &b) { return a.m_values == b.m_values; }
    friend bool operator!=(const ArgMap &a, const ArgMap &b) { return !(a == b); }

private:
    // The one-element value list stored under key, or null when the key is absent.
    const ArgList *valueList(qint16 key) const;

    QMap<qint16, ArgList> m_values;
};
