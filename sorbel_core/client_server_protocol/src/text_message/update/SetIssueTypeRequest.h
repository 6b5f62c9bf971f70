#pragma once

#include "IssueType.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the issue type of a text message. Arguments: [Int32 request id, Int64 text message id,
// Int8 IssueType], read in sequence; a value outside the enumeration is logged and read as
// Task. The print form has no null item: a null request shows its field values.
class SetIssueTypeRequest : public Request
{
public:
    // The null request: text message id -1, Task.
    SetIssueTypeRequest();
    SetIssueTypeRequest(qint32 requestId, qint64 textMessageId, IssueType issueType);
    SetIssueTypeRequest(const SetIssueTypeRequest &other) = default;

    static SetIssueTypeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    IssueType issueType() const { return m_issueType; }

private:
    qint64 m_textMessageId = -1;
    IssueType m_issueType = IssueType::Task;
};

// Answers a SetIssueTypeRequest. Arguments: [Int32 request id, ByteArray error].
class SetIssueTypeResponse
    : public ResponseWithoutFields<SetIssueTypeResponse, NetworkMessageType::SetIssueTypeResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
