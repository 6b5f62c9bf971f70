#include "core/Request.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <atomic>

namespace client_server_protocol {

namespace {

// Signed atomic arithmetic wraps around, so after the largest id the counter goes on at
// the smallest one.
std::atomic<qint32> requestIdCounter {1};

} // namespace

Request::Request(NetworkMessageType type)
    : NetworkMessage(type, true)
{ }

Request::Request(NetworkMessageType type, qint32 requestId)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
{ }

bool Request::isRequest() const
{
    return true;
}

QString Request::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::Request::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_requestId"), QString::number(m_requestId));
    return builder.toString();
}

qint32 Request::nextRequestId()
{
    return requestIdCounter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace client_server_protocol
