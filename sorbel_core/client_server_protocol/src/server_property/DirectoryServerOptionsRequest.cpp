/*
 * Carries a request that has no content beyond its id, as an argument list and as a line of text.
 * A sender gets an instance from withNextRequestId() and writes it with toArgs(); the receiver
 * rebuilds it with fromArgs(), which reads back that one Int32. A list that does not fit gives a
 * default-built request instead of an exception, so callers have to look at the result.
 */
#include "server_property/DirectoryServerOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

DirectoryServerOptionsRequest::DirectoryServerOptionsRequest()
    : Request(NetworkMessageType::DirectoryServerOptionsRequest)
{ }

DirectoryServerOptionsRequest::DirectoryServerOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::DirectoryServerOptionsRequest, requestId)
{ }

DirectoryServerOptionsRequest DirectoryServerOptionsRequest::withNextRequestId()
{
    return DirectoryServerOptionsRequest(nextRequestId());
}

DirectoryServerOptionsRequest DirectoryServerOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // The id is used only once this check has passed. The list is logged in full here, whereas the
    // response, which carries an options record, logs kinds and lengths.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return DirectoryServerOptionsRequest();
    }
    return DirectoryServerOptionsRequest(requestId);
}

ArgList DirectoryServerOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString DirectoryServerOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::DirectoryServerOptionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
