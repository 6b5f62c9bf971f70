/*
 * Packs the answer to an options request into three arguments and unpacks it again. The error and
 * the options are records of their own, each turned into bytes before it goes into the list, so
 * reading has two stages: first the list, then the bytes inside it. Only a failure of the first
 * stage is logged and gives a default-built response.
 */
#include "server_property/DirectoryServerOptionsResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

DirectoryServerOptionsResponse::DirectoryServerOptionsResponse()
    : Response(NetworkMessageType::DirectoryServerOptionsResponse)
{ }

// Error and options are stored side by side with no check between them; an answer that reports a
// failure still has to pass a record, for instance the null one.
DirectoryServerOptionsResponse::DirectoryServerOptionsResponse(
    qint32 requestId, const ResponseError &error, const DirectoryServerOptions &directoryServerOptions)
    : Response(NetworkMessageType::DirectoryServerOptionsResponse, requestId, error)
    , m_directoryServerOptions(directoryServerOptions)
{ }

DirectoryServerOptionsResponse DirectoryServerOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // Must follow the order of the appends in toArgs(). Error and options are both byte arrays, so
    // swapping these two reads would raise no error and give each parser the other's bytes.
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray directoryServerOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return DirectoryServerOptionsResponse();
    }
    return DirectoryServerOptionsResponse(requestId, ResponseError::fromByteArray(errorBytes),
        DirectoryServerOptions::fromByteArray(directoryServerOptionsBytes));
}

ArgList DirectoryServerOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_directoryServerOptions.isNull() ? QByteArray() : m_directoryServerOptions.toByteArray());
    return args;
}

QString DirectoryServerOptionsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::DirectoryServerOptionsResponse::toString")),
        Response::toString());
    // What the line shows of the options is decided by the record's own toString().
    builder.add(QStringLiteral("m_directoryServerOptions.toString()"), m_directoryServerOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
