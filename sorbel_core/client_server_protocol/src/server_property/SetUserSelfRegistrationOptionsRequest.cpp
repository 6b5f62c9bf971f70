/*
 * Carries replacement self-registration options as a message that can be turned into an argument
 * list, rebuilt from one and printed for a log. The list is positional: the id comes first and the
 * options bytes second, and toArgs() and fromArgs() have to agree on that. A list that does not
 * fit gives a default request, while bad content inside the options bytes leaves the request
 * itself intact.
 */
#include "server_property/SetUserSelfRegistrationOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetUserSelfRegistrationOptionsRequest::SetUserSelfRegistrationOptionsRequest()
    : Request(NetworkMessageType::SetUserSelfRegistrationOptionsRequest)
{ }

SetUserSelfRegistrationOptionsRequest::SetUserSelfRegistrationOptionsRequest(
    qint32 requestId, const UserSelfRegistrationOptions &userSelfRegistrationOptions)
    : Request(NetworkMessageType::SetUserSelfRegistrationOptionsRequest, requestId)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{ }

// Meant for the sending side. The receiving side goes through the two-argument constructor, so
// that the id from the list is kept.
SetUserSelfRegistrationOptionsRequest::SetUserSelfRegistrationOptionsRequest(
    const UserSelfRegistrationOptions &userSelfRegistrationOptions)
    : SetUserSelfRegistrationOptionsRequest(nextRequestId(), userSelfRegistrationOptions)
{ }

SetUserSelfRegistrationOptionsRequest SetUserSelfRegistrationOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray userSelfRegistrationOptionsBytes = reader.readByteArray();
    // Checked once, after both reads and before either value is used.
    if (reader.hasError()) {
        // The list is printed with args.toString(). If these options ever gain a secret, this line
        // needs the form without texts that SetSmtpServerOptionsRequest uses.
        qCritical() << "Wrong args:" << args.toString();
        return SetUserSelfRegistrationOptionsRequest();
    }
    return SetUserSelfRegistrationOptionsRequest(
        requestId, UserSelfRegistrationOptions::fromByteArray(userSelfRegistrationOptionsBytes));
}

ArgList SetUserSelfRegistrationOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_userSelfRegistrationOptions.isNull() ? QByteArray() : m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString SetUserSelfRegistrationOptionsRequest::toString() const
{
    // The printed class name is taken from this literal, so renaming the class means editing the
    // text by hand.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetUserSelfRegistrationOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
