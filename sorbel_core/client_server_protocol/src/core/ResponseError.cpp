/*
 * Converts the error part of a response to and from the bytes that travel as one element of its
 * arguments. Success is zero bytes, and an error is a nested argument list of code and text.
 * Reading has no failure result: bytes that do not parse become an error value themselves, so a
 * damaged reply is not taken for a success.
 */
#include "core/ResponseError.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// What a malformed error form reads as: a failure the caller can see, not a success.
ResponseError malformedError()
{
    return ResponseError(QStringLiteral("Malformed response error"));
}

} // namespace

ResponseError::ResponseError(const QString &errorText)
    : m_errorCode(1)
    , m_errorText(errorText)
{ }

ResponseError::ResponseError(qint8 errorCode, const QString &errorText)
    : m_errorCode(errorCode)
    , m_errorText(errorText)
{ }

QByteArray ResponseError::toByteArray() const
{
    // The code alone decides: a text held together with code 0 is not written and reads back
    // empty.
    if (m_errorCode == 0) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt8(m_errorCode);
    args.appendString(m_errorText);
    return args.toByteArray();
}

ResponseError ResponseError::fromByteArray(const QByteArray &serialized)
{
    if (serialized.isEmpty()) {
        return ResponseError();
    }
    ArgList args;
    if (!ArgList::fromByteArray(serialized, &args)) {
        qCritical() << "Invalid serializedResponseError";
        return malformedError();
    }
    ArgReader reader(args);
    const qint8 errorCode = reader.readInt8();
    const QString errorText = reader.readString();
    // One check covers both reads, so neither value may be used before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args; it=" << reader.toString();
        return malformedError();
    }
    return ResponseError(errorCode, errorText);
}

QString ResponseError::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ResponseError::toString")),
        QString());
    builder.add(QStringLiteral("m_errorCode"), QString::number(m_errorCode));
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    return builder.toString();
}

} // namespace client_server_protocol
