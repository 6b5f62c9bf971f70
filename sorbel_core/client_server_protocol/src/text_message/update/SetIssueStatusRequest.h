#pragma once

#include "IssueStatus.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the issue status of a text message. Arguments: [Int32 request id, Int64 text message id,
// Int8 IssueStatus], read in sequence; a value outside the enumeration is logged and read as
// Backlog. The print form has no null item: a null request shows its field values.
class SetIssueStatusRequest : public Request
{
public:
    // The null request: text message id -1, Backlog.
    SetIssueStatusRequest();
    SetIssueStatusRequest(qint32 requestId, qint64 textMessageId, IssueStatus issueStatus);
    SetIssueStatusRequest(const SetIssueStatusRequest &other) = default;

    static SetIssueStatusRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    IssueStatus issueStatus() const { return m_issueStatus; }

private:
    qint64 m_textMessageId = -1;
    IssueStatus m_issueStatus = IssueStatus::Backlog;
};

// Answers a SetIssueStatusRequest. Arguments: [Int32 request id, ByteArray error].
class SetIssueStatusResponse
    : public ResponseWithoutFields<SetIssueStatusResponse, NetworkMessageType::SetIssueStatusResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
