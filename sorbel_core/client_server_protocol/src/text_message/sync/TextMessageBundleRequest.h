#pragma once

#include "core/Request.h"

#include <QMap>

namespace client_server_protocol {

// Asks, for several rooms at once, for the text messages from a smallest id upward with
// their attachments. Arguments: [Int32 request id, Int64List room id and smallest id pairs,
// in ascending room id]; a list of an odd number of values makes the request null, and a
// room id that comes again replaces the earlier smallest id. Answered by
// TextMessageBundleResponse.
class TextMessageBundleRequest : public Request
{
public:
    // The most rooms one request may name (one pair each); a longer list is refused before it
    // is read.
    static constexpr qsizetype MaxRoomCount = 65536;

    TextMessageBundleRequest();
    TextMessageBundleRequest(qint32 requestId, const QMap<qint64, qint64> &roomIdToMinTextMessageIdMap);
    TextMessageBundleRequest(const TextMessageBundleRequest &other) = default;

    static TextMessageBundleRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMap<qint64, qint64> &roomIdToMinTextMessageIdMap() const { return m_roomIdToMinTextMessageIdMap; }

private:
    QMap<qint64, qint64> m_roomIdToMinTextMessageIdMap;
};

} // namespace client_server_protocol
