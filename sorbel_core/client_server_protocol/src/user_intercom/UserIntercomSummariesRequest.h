#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the intercom summaries of the users who share a room with the requester.
// Arguments: [Int32 request id]. Answered by UserIntercomSummariesResponse.
class UserIntercomSummariesRequest : public Request
{
public:
    UserIntercomSummariesRequest();
    explicit UserIntercomSummariesRequest(qint32 requestId);
    UserIntercomSummariesRequest(const UserIntercomSummariesRequest &other) = default;

    static UserIntercomSummariesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
