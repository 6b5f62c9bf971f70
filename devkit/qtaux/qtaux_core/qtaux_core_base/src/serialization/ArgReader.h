#pragma once

#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Reads the elements of an ArgList one after the other, each with the kind the caller
// expects. The first read that finds another kind or runs past the end records the error
// text; every later read returns its default and changes nothing, so a decoder reads all
// its fields and tests hasError() once.
//
// The reader holds its own (implicitly shared) copy of the list, so it may be built from a
// temporary.
class ArgReader
{
public:
    explicit ArgReader(const ArgList &args);
    // Parses bytes; when they are not a valid ArgList the error text is
    // "Cannot create ArgList from QByteArray" and every read returns its default.
    explicit ArgReader(const QByteArray &bytes);

    bool hasError() const { return !m_errorText.isEmpty(); }
    // The first error text, empty while no error happened.
    QString errorText() const { return m_errorText; }
    // True when an element is left to read and no error happened.
    bool hasNext() const;
    // Index of the element the next read takes.
    qsizetype nextIndex() const { return m_nextIndex; }
    // The list being read.
    const ArgList &args() const { return m_args; }

    bool readBool();
    QByteArray readByteArray();
    double readDouble();
    qint16 readInt16();
    QList<qint16> readInt16List();
    qint32 readInt32();
    qint64 readInt64();
    QList<qint64> readInt64List();
    qint8 readInt8();
    QList<qint8> readInt8List();
    // The invalid size (-1 x -1) on failure.
    QSize readSize();
    QString readString();
    quint16 readUInt16();
    quint32 readUInt32();
    // Also offered by the same rule: a string list ("QStringList") and a nested list ("ArgList").
    QStringList readStringList();
    ArgList readArgList();

    // ArgReader[m_args=ArgList[...], m_nextIndex=1, m_errorText=...]
    QString toString() const;

private:
    template<typename T>
    T read(bool (ArgList::*getter)(qsizetype, T *) const, const char *typeWord, T defaultValue);

    ArgList m_args;
    qsizetype m_nextIndex = 0;
    QString m_errorText;
};
