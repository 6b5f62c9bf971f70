/*
 * Converts a map from user id to thumbnail to and from a flat argument list: a request id, a
 * count, then alternating ids and images. Decoding checks the count against the list's size before
 * it reads pairs, and one unreadable pair discards the whole map. Encoding walks the map in key
 * order, so equal maps give the same sequence of pairs.
 */
#include "user_picture/UserThumbnailsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Elements 0 and 1 are the request id and the count, so pair i starts at 2 + 2 * i.
constexpr qint64 FirstThumbnailPairPosition = 2;

} // namespace

UserThumbnailsResponse::UserThumbnailsResponse()
    : Response(NetworkMessageType::UserThumbnailsResponse)
{ }

// The map stays empty, so toArgs writes this form as a count of 0 and the error is not sent.
UserThumbnailsResponse::UserThumbnailsResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::UserThumbnailsResponse, requestId, error)
{ }

UserThumbnailsResponse::UserThumbnailsResponse(
    qint32 requestId, const QMap<qint64, QByteArray> &userThumbnails)
    : Response(NetworkMessageType::UserThumbnailsResponse, requestId, ResponseError())
    , m_userThumbnails(userThumbnails)
{ }

UserThumbnailsResponse UserThumbnailsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint32 count = 0;
    bool ok = args.getInt32(0, &requestId) && args.getInt32(1, &count);
    // The count is the peer's word: it must fit the elements that arrived before any pair is
    // read, and positions are reckoned in 64 bits. A negative count reads no pair: an empty map.
    ok = ok && FirstThumbnailPairPosition + 2 * qint64(qMax(count, 0)) <= qint64(args.size());
    QMap<qint64, QByteArray> userThumbnails;
    // For a count of 3 the list needs at least 2 + 6 = 8 elements, and the last pair is read at
    // positions 6 and 7. The index is 64 bits wide so that 2 * i can't overflow.
    for (qint64 i = 0; ok && i < count; ++i) {
        const qint64 position = FirstThumbnailPairPosition + 2 * i;
        qint64 userId = 0;
        QByteArray thumbnail;
        ok = args.getInt64(position, &userId) && args.getByteArray(position + 1, &thumbnail);
        if (ok) {
            // Inserting replaces an existing entry, so when an id is repeated the last thumbnail
            // wins and the map is smaller than the count.
            userThumbnails.insert(userId, thumbnail);
        }
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return UserThumbnailsResponse();
    }
    return UserThumbnailsResponse(requestId, userThumbnails);
}

ArgList UserThumbnailsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The count must equal the number of pairs appended below, since the decoder relies on it to
    // know where to stop.
    args.appendInt32(qint32(m_userThumbnails.size()));
    for (auto it = m_userThumbnails.cbegin(); it != m_userThumbnails.cend(); ++it) {
        args.appendInt64(it.key());
        args.appendByteArray(it.value());
    }
    return args;
}

QString UserThumbnailsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserThumbnailsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userThumbnails.count()"), QString::number(m_userThumbnails.size()));
    return builder.toString();
}

} // namespace client_server_protocol
