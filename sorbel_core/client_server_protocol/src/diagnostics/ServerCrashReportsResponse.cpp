/*
 * Carries crash report texts to and from an argument list that holds them as one StringList
 * element after the request id. Unlike a list with one element per report, this keeps the size
 * fixed at two however many reports there are.
 */
#include "diagnostics/ServerCrashReportsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ServerCrashReportsResponse::ServerCrashReportsResponse()
    : Response(NetworkMessageType::ServerCrashReportsResponse)
{ }

// Builds the success form with a default ResponseError. Decoding goes through here too, so a
// response that was read has that same default error.
ServerCrashReportsResponse::ServerCrashReportsResponse(qint32 requestId, const QStringList &crashReports)
    : Response(NetworkMessageType::ServerCrashReportsResponse, requestId, ResponseError())
    , m_crashReports(crashReports)
{ }

ServerCrashReportsResponse ServerCrashReportsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QStringList crashReports;
    // The report list must be present even when there are no reports; without it the whole
    // response becomes null.
    if (!args.getInt32(0, &requestId) || !args.getStringList(1, &crashReports)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerCrashReportsResponse();
    }
    return ServerCrashReportsResponse(requestId, crashReports);
}

ArgList ServerCrashReportsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendStringList(m_crashReports);
    return args;
}

QString ServerCrashReportsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ServerCrashReportsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("error().toString()"), error().toString());
    builder.add(QStringLiteral("m_crashReports.size()"), QString::number(m_crashReports.size()));
    return builder.toString();
}

} // namespace client_server_protocol
