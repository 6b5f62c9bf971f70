#pragma once

#include "core/Response.h"

#include <QStringList>

namespace client_server_protocol {

// Answers a ServerCrashReportsRequest with one text per crash report, newest first, in the
// short response form (no error element): [Int32 request id, StringList reports]. The texts
// are printed by their number only.
class ServerCrashReportsResponse : public Response
{
public:
    ServerCrashReportsResponse();
    ServerCrashReportsResponse(qint32 requestId, const QStringList &crashReports);
    ServerCrashReportsResponse(const ServerCrashReportsResponse &other) = default;

    static ServerCrashReportsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QStringList &crashReports() const { return m_crashReports; }

private:
    QStringList m_crashReports;
};

} // namespace client_server_protocol
