/*
 * Announces changed SMTP options as a message with a single argument, the options record in bytes.
 * It has no request id, since it is an event and not half of a request and answer pair. Two kinds
 * of null exist side by side: the event's own mark, set by the constructors, and the null state of
 * the record inside it.
 */
#include "server_property/SmtpServerOptionsChangedEvent.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

// The true marks the event itself as null. fromArgs() returns this form for a list that does not
// fit.
SmtpServerOptionsChangedEvent::SmtpServerOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::SmtpServerOptionsChangedEvent, true)
{ }

SmtpServerOptionsChangedEvent::SmtpServerOptionsChangedEvent(const SmtpServerOptions &smtpServerOptions)
    : NetworkMessage(NetworkMessageType::SmtpServerOptionsChangedEvent, false)
    , m_smtpServerOptions(smtpServerOptions)
{ }

SmtpServerOptionsChangedEvent SmtpServerOptionsChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray smtpServerOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SmtpServerOptionsChangedEvent();
    }
    // An empty byte array gives an event that is not null but holds the null record, so a receiver
    // has to check the record as well as the event.
    return SmtpServerOptionsChangedEvent(SmtpServerOptions::fromByteArray(smtpServerOptionsBytes));
}

ArgList SmtpServerOptionsChangedEvent::toArgs() const
{
    // The event's null mark is not written. A null event that is sent and read back comes out as
    // one that is not null.
    ArgList args;
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_smtpServerOptions.isNull() ? QByteArray() : m_smtpServerOptions.toByteArray());
    return args;
}

QString SmtpServerOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SmtpServerOptionsChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_smtpServerOptions.toString()"), m_smtpServerOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
