#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for one summary checksum per room of the user, over pages of the given size.
// Arguments: [Int32 request id, Int32 entries per page]; the page size is read only from a
// list of exactly two elements and is 10 otherwise. Always written with both elements.
// Answered by TextMessageSummaryChecksumsResponse.
class TextMessageSummaryChecksumsRequest : public Request
{
public:
    static constexpr qint32 DefaultTextMessagesPerPage = 10;

    TextMessageSummaryChecksumsRequest();
    TextMessageSummaryChecksumsRequest(qint32 requestId, qint32 textMessagesPerPage);
    TextMessageSummaryChecksumsRequest(const TextMessageSummaryChecksumsRequest &other) = default;

    static TextMessageSummaryChecksumsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 textMessagesPerPage() const { return m_textMessagesPerPage; }

private:
    qint32 m_textMessagesPerPage = 0;
};

} // namespace client_server_protocol
