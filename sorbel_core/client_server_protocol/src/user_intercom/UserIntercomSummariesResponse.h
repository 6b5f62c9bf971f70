#pragma once

#include "UserIntercomSummary.h"
#include "core/Response.h"

#include <QList>

namespace client_server_protocol {

// Answers a UserIntercomSummariesRequest, in the short response form (no error element):
// [Int32 request id, then zero or more summaries inline, five elements each (Int64 user id
// and four Int64Lists of room ids), to the end of the list]. Summaries are read while
// elements remain; an incomplete last one makes the response null.
class UserIntercomSummariesResponse : public Response
{
public:
    UserIntercomSummariesResponse();
    UserIntercomSummariesResponse(qint32 requestId, const QList<UserIntercomSummary> &userIntercomSummaries);
    UserIntercomSummariesResponse(const UserIntercomSummariesResponse &other) = default;

    static UserIntercomSummariesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<UserIntercomSummary> &userIntercomSummaries() const { return m_userIntercomSummaries; }

private:
    QList<UserIntercomSummary> m_userIntercomSummaries;
};

} // namespace client_server_protocol
