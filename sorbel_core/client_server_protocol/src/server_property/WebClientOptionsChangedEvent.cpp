/*
 * Converts the event between its object form and the argument list that travels over the network.
 * toArgs writes one byte array and fromArgs reads that same element, so the two must change
 * together. A list that cannot be read is logged and becomes the null event.
 */
#include "server_property/WebClientOptionsChangedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

// The true passed to the base marks the event as null; fromArgs returns this form after a failed
// read.
WebClientOptionsChangedEvent::WebClientOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::WebClientOptionsChangedEvent, true)
{ }

WebClientOptionsChangedEvent::WebClientOptionsChangedEvent(const WebClientOptions &webClientOptions)
    : NetworkMessage(NetworkMessageType::WebClientOptionsChangedEvent, false)
    , m_webClientOptions(webClientOptions)
{ }

WebClientOptionsChangedEvent WebClientOptionsChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray webClientOptionsBytes = reader.readByteArray();
    // Failure shows only through hasError, so this check has to come before the bytes are parsed.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return WebClientOptionsChangedEvent();
    }
    // The event is non-null here even if the options inside it are the null record.
    return WebClientOptionsChangedEvent(WebClientOptions::fromByteArray(webClientOptionsBytes));
}

ArgList WebClientOptionsChangedEvent::toArgs() const
{
    ArgList args;
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_webClientOptions.isNull() ? QByteArray() : m_webClientOptions.toByteArray());
    return args;
}

QString WebClientOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::WebClientOptionsChangedEvent::toString")),
        QString());
    builder.add(QStringLiteral("webClientOptions().toString()"), m_webClientOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
