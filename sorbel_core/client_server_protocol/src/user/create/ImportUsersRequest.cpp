/*
 * Packs a list of accounts to create into one byte array that follows the request id. The record
 * layout belongs to UserToImportSerializer, which both fromArgs() and toArgs() call. Reading is
 * all or nothing: if the serializer refuses the bytes, no account of the list is kept and a
 * default-constructed request is returned.
 */
#include "user/create/ImportUsersRequest.h"

#include "impl/SecretArgsText.h"
#include "impl/UserToImportSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Zero-based; toArgs() appends the list second, right after the request id at 0.
constexpr int UsersToImportPosition = 1;

} // namespace

ImportUsersRequest::ImportUsersRequest()
    : Request(NetworkMessageType::ImportUsersRequest)
{ }

ImportUsersRequest::ImportUsersRequest(qint32 requestId, const QList<UserToImport> &usersToImport)
    : Request(NetworkMessageType::ImportUsersRequest, requestId)
    , m_usersToImport(usersToImport)
{ }

ImportUsersRequest ImportUsersRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray recordBytes;
    QList<UserToImport> usersToImport;
    // The order matters: recordBytes has to be filled before the serializer parses it. The ||
    // operators run from left to right and stop at the first failure.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(UsersToImportPosition, &recordBytes)
        || !client_server_protocol_impl::UserToImportSerializer::fromByteArray(recordBytes, &usersToImport)) {
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return ImportUsersRequest();
    }
    return ImportUsersRequest(requestId, usersToImport);
}

ArgList ImportUsersRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(client_server_protocol_impl::UserToImportSerializer::toByteArray(m_usersToImport));
    return args;
}

QString ImportUsersRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ImportUsersRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_usersToImport.size()"), QString::number(m_usersToImport.size()));
    return builder.toString();
}

} // namespace client_server_protocol
