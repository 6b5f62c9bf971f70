#pragma once

#include "FlatSet.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// The requesting session's complete intercom choice, replacing the previous one: the rooms
// it listens in, talks to, watches video in and streams video to. Arguments: [Int32 request
// id, four Int64Lists of room ids in that order], read in sequence; each list is read into a
// set (ascending, without duplicates) and written in its order. Answered by
// SetUserIntercomSummaryResponse, also on refusal.
class SetUserIntercomSummaryRequest : public Request
{
public:
    SetUserIntercomSummaryRequest();
    SetUserIntercomSummaryRequest(qint32 requestId, const FlatSet<qint64> &listenInRoomIds,
        const FlatSet<qint64> &talkToRoomIds, const FlatSet<qint64> &watchVideoInRoomIds,
        const FlatSet<qint64> &streamVideoToRoomIds);
    SetUserIntercomSummaryRequest(const SetUserIntercomSummaryRequest &other) = default;

    static SetUserIntercomSummaryRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    // Become the summary's rooms to receive audio from.
    const FlatSet<qint64> &listenInRoomIds() const { return m_listenInRoomIds; }
    // Become the summary's rooms to stream audio to.
    const FlatSet<qint64> &talkToRoomIds() const { return m_talkToRoomIds; }
    // Become the summary's rooms to receive camera pictures from.
    const FlatSet<qint64> &watchVideoInRoomIds() const { return m_watchVideoInRoomIds; }
    // Become the summary's rooms to stream camera pictures to.
    const FlatSet<qint64> &streamVideoToRoomIds() const { return m_streamVideoToRoomIds; }

private:
    FlatSet<qint64> m_listenInRoomIds;
    FlatSet<qint64> m_talkToRoomIds;
    FlatSet<qint64> m_watchVideoInRoomIds;
    FlatSet<qint64> m_streamVideoToRoomIds;
};

// Answers a SetUserIntercomSummaryRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserIntercomSummaryResponse : public ResponseWithoutFields<SetUserIntercomSummaryResponse,
                                           NetworkMessageType::SetUserIntercomSummaryResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
