/*
 * Walks an ArgList with a cursor that moves only on success. The public read methods differ just
 * in the getter, type word and default they hand to the shared read template, which does the error
 * check, the fetch and the advance. The error text doubles as the error state: once it is set, by
 * the parsing constructor or by a read, the cursor stands still.
 */
#include "serialization/ArgReader.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

ArgReader::ArgReader(const ArgList &args)
    : m_args(args)
{ }

ArgReader::ArgReader(const QByteArray &bytes)
{
    // A failed parse leaves m_args empty, and the error text stops reads before they touch it.
    if (!ArgList::fromByteArray(bytes, &m_args))
        m_errorText = QStringLiteral("Cannot create ArgList from QByteArray");
}

bool ArgReader::hasNext() const
{
    // After an error this is false even when elements remain, so a loop on hasNext() ends at the
    // first bad element.
    return m_nextIndex >= 0 && m_nextIndex < m_args.size() && !hasError();
}

// For a list holding Int32 5 and a String, readInt32() returns 5 and moves the index to 1; a
// following readBool() records "Cannot read bool by index 1", returns false and leaves the index
// at 1.
template<typename T>
T ArgReader::read(bool (ArgList::*getter)(qsizetype, T *) const, const char *typeWord, T defaultValue)
{
    if (hasError())
        return defaultValue;
    T value = defaultValue;
    // The getter refuses both a wrong kind and an index past the end, so no separate bounds check
    // is needed here.
    if (!(m_args.*getter)(m_nextIndex, &value)) {
        m_errorText = QStringLiteral("Cannot read ") + QLatin1StringView(typeWord)
            + QStringLiteral(" by index ") + QString::number(m_nextIndex);
        return defaultValue;
    }
    // Reached only on success, so after a failed read nextIndex() still names the element that
    // failed.
    ++m_nextIndex;
    return value;
}

bool ArgReader::readBool()
{
    return read<bool>(&ArgList::getBool, "bool", false);
}

QByteArray ArgReader::readByteArray()
{
    return read<QByteArray>(&ArgList::getByteArray, "QByteArray", QByteArray());
}

double ArgReader::readDouble()
{
    return read<double>(&ArgList::getDouble, "double", 0.0);
}

qint16 ArgReader::readInt16()
{
    return read<qint16>(&ArgList::getInt16, "qint16", 0);
}

QList<qint16> ArgReader::readInt16List()
{
    return read<QList<qint16>>(&ArgList::getInt16List, "QList<qint16>", {});
}

qint32 ArgReader::readInt32()
{
    return read<qint32>(&ArgList::getInt32, "qint32", 0);
}

qint64 ArgReader::readInt64()
{
    return read<qint64>(&ArgList::getInt64, "qint64", 0);
}

QList<qint64> ArgReader::readInt64List()
{
    return read<QList<qint64>>(&ArgList::getInt64List, "QList<qint64>", {});
}

qint8 ArgReader::readInt8()
{
    return read<qint8>(&ArgList::getInt8, "qint8", 0);
}

QList<qint8> ArgReader::readInt8List()
{
    return read<QList<qint8>>(&ArgList::getInt8List, "QList<qint8>", {});
}

QSize ArgReader::readSize()
{
    return read<QSize>(&ArgList::getSize, "QSize", QSize());
}

QString ArgReader::readString()
{
    return read<QString>(&ArgList::getString, "QString", QString());
}

quint16 ArgReader::readUInt16()
{
    return read<quint16>(&ArgList::getUInt16, "quint16", 0);
}

quint32 ArgReader::readUInt32()
{
    return read<quint32>(&ArgList::getUInt32, "quint32", 0);
}

QStringList ArgReader::readStringList()
{
    return read<QStringList>(&ArgList::getStringList, "QStringList", {});
}

ArgList ArgReader::readArgList()
{
    return read<ArgList>(&ArgList::getArgList, "ArgList", ArgList());
}

QString ArgReader::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QString::fromUtf8(Q_FUNC_INFO)), QString());
    builder.add(QStringLiteral("m_args.toString()"), m_args.toString());
    builder.add(QStringLiteral("m_nextIndex"), QString::number(m_nextIndex));
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    return builder.toString();
}
