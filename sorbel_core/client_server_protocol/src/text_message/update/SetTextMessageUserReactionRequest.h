#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QString>

namespace client_server_protocol {

// Sets the sending user's own reaction to a text message (a Unicode text such as an emoji;
// empty for none). Arguments: [Int32 request id, Int64 text message id, String reaction],
// read in sequence. A list that does not fit logs the reader's own error text, not the
// list. The print form has no null item and names the request id "m_requestId".
class SetTextMessageUserReactionRequest : public Request
{
public:
    // The null request: text message id -1, no reaction.
    SetTextMessageUserReactionRequest();
    SetTextMessageUserReactionRequest(
        qint32 requestId, qint64 textMessageId, const QString &reactionUnicodeText);
    SetTextMessageUserReactionRequest(const SetTextMessageUserReactionRequest &other) = default;

    static SetTextMessageUserReactionRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    const QString &reactionUnicodeText() const { return m_reactionUnicodeText; }

private:
    qint64 m_textMessageId = -1;
    QString m_reactionUnicodeText;
};

// Answers a SetTextMessageUserReactionRequest. Arguments: [Int32 request id, ByteArray
// error].
class SetTextMessageUserReactionResponse : public ResponseWithoutFields<SetTextMessageUserReactionResponse,
                                               NetworkMessageType::SetTextMessageUserReactionResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
