#pragma once

#include "FlatSet.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the users assigned to an issue. Arguments: [Int32 request id, Int64 text message id,
// Int64List assignee user ids], read in sequence; the ids are read into a set (ascending,
// without duplicates) and written in its order.
class SetIssueAssigneesRequest : public Request
{
public:
    SetIssueAssigneesRequest();
    SetIssueAssigneesRequest(
        qint32 requestId, qint64 textMessageId, const FlatSet<qint64> &issueAssigneesUserIds);
    SetIssueAssigneesRequest(const SetIssueAssigneesRequest &other) = default;

    static SetIssueAssigneesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    const FlatSet<qint64> &issueAssigneesUserIds() const { return m_issueAssigneesUserIds; }

private:
    qint64 m_textMessageId = 0;
    FlatSet<qint64> m_issueAssigneesUserIds;
};

// Answers a SetIssueAssigneesRequest. Arguments: [Int32 request id, ByteArray error].
class SetIssueAssigneesResponse
    : public ResponseWithoutFields<SetIssueAssigneesResponse, NetworkMessageType::SetIssueAssigneesResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
