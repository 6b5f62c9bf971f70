/*
 * Brings the SMTP options back to the asker as three arguments: request id, error and options. The
 * error and the options each convert themselves to and from bytes, and this code fixes their
 * positions. Both travel as byte arrays, so swapping them in only one of toArgs() and fromArgs()
 * would pass the reader's type check and hand each record the other's bytes.
 */
#include "server_property/SmtpServerOptionsResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SmtpServerOptionsResponse::SmtpServerOptionsResponse()
    : Response(NetworkMessageType::SmtpServerOptionsResponse)
{ }

// The id comes from the caller, and no fresh one is drawn here, because an answer belongs to a
// request that already has its id.
SmtpServerOptionsResponse::SmtpServerOptionsResponse(
    qint32 requestId, const ResponseError &error, const SmtpServerOptions &smtpServerOptions)
    : Response(NetworkMessageType::SmtpServerOptionsResponse, requestId, error)
    , m_smtpServerOptions(smtpServerOptions)
{ }

SmtpServerOptionsResponse SmtpServerOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray smtpServerOptionsBytes = reader.readByteArray();
    // All three reads are covered by this check. A list of only an id and an error is refused, so
    // the options argument has to be present even when it is empty.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SmtpServerOptionsResponse();
    }
    return SmtpServerOptionsResponse(requestId, ResponseError::fromByteArray(errorBytes),
        SmtpServerOptions::fromByteArray(smtpServerOptionsBytes));
}

ArgList SmtpServerOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_smtpServerOptions.isNull() ? QByteArray() : m_smtpServerOptions.toByteArray());
    return args;
}

QString SmtpServerOptionsResponse::toString() const
{
    // Passes the text of the base class to the builder, so the options are the one item added
    // here.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SmtpServerOptionsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_smtpServerOptions.toString()"), m_smtpServerOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
