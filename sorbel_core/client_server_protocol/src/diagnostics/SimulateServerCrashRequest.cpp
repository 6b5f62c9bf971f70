#include "diagnostics/SimulateServerCrashRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol {

SimulateServerCrashRequest::SimulateServerCrashRequest()
    : Request(NetworkMessageType::SimulateServerCrashRequest)
{ }

SimulateServerCrashRequest::SimulateServerCrashRequest(qint32 requestId, qint8 crashThreadType)
    : Request(NetworkMessageType::SimulateServerCrashRequest, requestId)
    , m_crashThreadType(crashThreadType)
{ }

SimulateServerCrashRequest SimulateServerCrashRequest::fromArgs(const ArgList &args)
{
    // Never fails: a failed read gives its default, and after a failed read every further
    // read gives its default too, so a mistyped list never asks for a crash type.
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint8 crashThreadType = reader.hasNext() ? reader.readInt8() : 0;
    return SimulateServerCrashRequest(requestId, crashThreadType);
}

ArgList SimulateServerCrashRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt8(m_crashThreadType);
    return args;
}

QString SimulateServerCrashRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SimulateServerCrashRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_crashThreadType"), QString::number(m_crashThreadType));
    return builder.toString();
}

} // namespace client_server_protocol
