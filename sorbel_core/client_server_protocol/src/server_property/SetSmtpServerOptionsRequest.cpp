/*
 * Carries replacement SMTP options as a message of two arguments, a request id and then the
 * options record in bytes. toArgs() writes them and fromArgs() reads them back in the same order,
 * so a change to one needs the same change in the other. The record does its own conversion to and
 * from bytes, and this code does not look into the result.
 */
#include "server_property/SetSmtpServerOptionsRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetSmtpServerOptionsRequest::SetSmtpServerOptionsRequest()
    : Request(NetworkMessageType::SetSmtpServerOptionsRequest)
{ }

SetSmtpServerOptionsRequest::SetSmtpServerOptionsRequest(
    qint32 requestId, const SmtpServerOptions &smtpServerOptions)
    : Request(NetworkMessageType::SetSmtpServerOptionsRequest, requestId)
    , m_smtpServerOptions(smtpServerOptions)
{ }

// The id is drawn before any part of the object is built, which works because nextRequestId()
// needs no object. A copy of the request keeps the id.
SetSmtpServerOptionsRequest::SetSmtpServerOptionsRequest(const SmtpServerOptions &smtpServerOptions)
    : SetSmtpServerOptionsRequest(nextRequestId(), smtpServerOptions)
{ }

SetSmtpServerOptionsRequest SetSmtpServerOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray smtpServerOptionsBytes = reader.readByteArray();
    // One check covers both reads, so neither value may be used above it.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetSmtpServerOptionsRequest();
    }
    // The reader checks the argument list, not the content of the options. Bytes that the record
    // refuses still give a request with the id that was sent.
    return SetSmtpServerOptionsRequest(requestId, SmtpServerOptions::fromByteArray(smtpServerOptionsBytes));
}

ArgList SetSmtpServerOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_smtpServerOptions.isNull() ? QByteArray() : m_smtpServerOptions.toByteArray());
    return args;
}

QString SetSmtpServerOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetSmtpServerOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_smtpServerOptions.toString()"), m_smtpServerOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
