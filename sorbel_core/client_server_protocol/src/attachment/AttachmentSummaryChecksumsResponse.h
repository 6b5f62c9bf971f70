#pragma once

#include "core/Response.h"

#include <QByteArray>
#include <QMap>

namespace client_server_protocol {

// Answers an AttachmentSummaryChecksumsRequest: room id to the room's summary checksum (the
// raw SHA-1 digest over its attachment pages). Arguments: [Int32 request id, ByteArray map
// (the id-to-bytes form of NetworkMessageUtil)]. The response carries no error element and
// so cannot report a failure.
class AttachmentSummaryChecksumsResponse : public Response
{
public:
    AttachmentSummaryChecksumsResponse();
    AttachmentSummaryChecksumsResponse(qint32 requestId, const QMap<qint64, QByteArray> &roomIdToChecksumMap);
    AttachmentSummaryChecksumsResponse(const AttachmentSummaryChecksumsResponse &other) = default;

    static AttachmentSummaryChecksumsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMap<qint64, QByteArray> &roomIdToChecksumMap() const { return m_roomIdToChecksumMap; }

private:
    QMap<qint64, QByteArray> m_roomIdToChecksumMap;
};

} // namespace client_server_protocol
