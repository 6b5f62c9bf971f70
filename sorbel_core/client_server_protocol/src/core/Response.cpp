/*
 * Keeps what replies have in common, the id of the request being answered and an error, on top of
 * the type and null mark held by NetworkMessage. The constructor that takes only a type makes the
 * null form and leaves both at their defaults.
 */
#include "core/Response.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace client_server_protocol {

Response::Response(NetworkMessageType type)
    : NetworkMessage(type, true)
{ }

Response::Response(NetworkMessageType type, qint32 requestId, const ResponseError &error)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
    , m_error(error)
{ }

bool Response::isResponse() const
{
    return true;
}

// Derived responses such as ClearStorageCacheResponse hand this text to their own builder and add
// their fields to it.
QString Response::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::Response::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_requestId"), QString::number(m_requestId));
    builder.add(QStringLiteral("m_error.toString()"), m_error.toString());
    return builder.toString();
}

} // namespace client_server_protocol
