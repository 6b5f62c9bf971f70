/*
 * Converts a set of text message ids to and from an argument list. The ids share one packed byte
 * array instead of taking an element each, and EntityIdArgs does the packing in both directions.
 * Because the typed form is a FlatSet, repeated ids collapse on reading.
 */
#include "text_message/sync/TextMessagesRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

TextMessagesRequest::TextMessagesRequest()
    : Request(NetworkMessageType::TextMessagesRequest)
{ }

TextMessagesRequest::TextMessagesRequest(qint32 requestId, const FlatSet<qint64> &textMessageIds)
    : Request(NetworkMessageType::TextMessagesRequest, requestId)
    , m_textMessageIds(textMessageIds)
{ }

TextMessagesRequest TextMessagesRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    FlatSet<qint64> textMessageIds;
    // The helper takes the list and an index, so fetching element 1 and unpacking it succeed or
    // fail as one step. Packed ids 5, 3, 5 come out as 3, 5.
    if (!args.getInt32(0, &requestId) || !EntityIdArgs::getPackedIdSet(args, 1, &textMessageIds)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagesRequest();
    }
    return TextMessagesRequest(requestId, textMessageIds);
}

ArgList TextMessagesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // At 8 bytes an id, a set of three ids makes an element of 24 bytes.
    args.appendByteArray(EntityIdArgs::toPackedBytes(m_textMessageIds.values()));
    return args;
}

QString TextMessagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageIds.size()"), QString::number(m_textMessageIds.size()));
    return builder.toString();
}

} // namespace client_server_protocol
