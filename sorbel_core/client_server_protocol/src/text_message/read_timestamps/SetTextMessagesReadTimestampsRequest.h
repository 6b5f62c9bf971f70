#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QList>

namespace client_server_protocol {

// Records that the user has read text messages. Arguments: [Int32 request id, Int64List
// text message ids, Int64List read times (UTC milliseconds, one per id in the same order;
// optional, appended by a later version)]. The read times are empty or exactly as many as
// the ids; a list of another length makes the request null. Always written with both
// lists.
class SetTextMessagesReadTimestampsRequest : public Request
{
public:
    SetTextMessagesReadTimestampsRequest();
    SetTextMessagesReadTimestampsRequest(
        qint32 requestId, const QList<qint64> &textMessageIds, const QList<qint64> &readTimestamps);
    SetTextMessagesReadTimestampsRequest(const SetTextMessagesReadTimestampsRequest &other) = default;

    static SetTextMessagesReadTimestampsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<qint64> &textMessageIds() const { return m_textMessageIds; }
    // Empty when the client sent no read times.
    const QList<qint64> &readTimestamps() const { return m_readTimestamps; }

private:
    QList<qint64> m_textMessageIds;
    QList<qint64> m_readTimestamps;
};

// Answers a SetTextMessagesReadTimestampsRequest. Arguments: [Int32 request id, ByteArray
// error].
class SetTextMessagesReadTimestampsResponse
    : public ResponseWithoutFields<SetTextMessagesReadTimestampsResponse,
          NetworkMessageType::SetTextMessagesReadTimestampsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
