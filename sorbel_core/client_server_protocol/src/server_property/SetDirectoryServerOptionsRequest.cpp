/*
 * Carries new directory-server options to the server together with a flag for the bind password.
 * The sender uses the constructor without an id, which draws one; fromArgs() uses the one with an
 * id, so that the request keeps its number on the receiving side. The record is nested as bytes
 * between the id and the flag. Record and flag are passed on as given, and acting on the flag is
 * left to the receiver.
 */
#include "server_property/SetDirectoryServerOptionsRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

// Leaves the record default-built and the flag at false, its initializer in the class, so a
// request that comes from a refused list does not ask for a password change.
SetDirectoryServerOptionsRequest::SetDirectoryServerOptionsRequest()
    : Request(NetworkMessageType::SetDirectoryServerOptionsRequest)
{ }

SetDirectoryServerOptionsRequest::SetDirectoryServerOptionsRequest(
    qint32 requestId, const DirectoryServerOptions &directoryServerOptions, bool changeAdminPassword)
    : Request(NetworkMessageType::SetDirectoryServerOptionsRequest, requestId)
    , m_directoryServerOptions(directoryServerOptions)
    , m_changeAdminPassword(changeAdminPassword)
{ }

// Delegates with a new id in front; the two constructors differ in nothing else.
SetDirectoryServerOptionsRequest::SetDirectoryServerOptionsRequest(
    const DirectoryServerOptions &directoryServerOptions, bool changeAdminPassword)
    : SetDirectoryServerOptionsRequest(nextRequestId(), directoryServerOptions, changeAdminPassword)
{ }

SetDirectoryServerOptionsRequest SetDirectoryServerOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray directoryServerOptionsBytes = reader.readByteArray();
    // Read last because toArgs() appends it last. A list of id and options without the flag is
    // refused here and does not fall back to false.
    const bool changeAdminPassword = reader.readBool();
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetDirectoryServerOptionsRequest();
    }
    return SetDirectoryServerOptionsRequest(
        requestId, DirectoryServerOptions::fromByteArray(directoryServerOptionsBytes), changeAdminPassword);
}

ArgList SetDirectoryServerOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_directoryServerOptions.isNull() ? QByteArray() : m_directoryServerOptions.toByteArray());
    // The flag does not alter the record written above. With false, the options still go out as
    // they stand, including whatever the bind password field holds, so the receiver needs the flag
    // to know whether that field counts.
    args.appendBool(m_changeAdminPassword);
    return args;
}

QString SetDirectoryServerOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetDirectoryServerOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_directoryServerOptions.toString()"), m_directoryServerOptions.toString());
    builder.addBool(QStringLiteral("m_changeAdminPassword"), m_changeAdminPassword);
    return builder.toString();
}

} // namespace client_server_protocol
