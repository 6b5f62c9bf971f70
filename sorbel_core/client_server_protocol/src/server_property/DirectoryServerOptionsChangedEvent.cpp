/*
 * Carries changed directory server options as one byte array inside the argument list. There are
 * two layers: the list is checked here, while the bytes in it are turned into options by
 * DirectoryServerOptions itself. Either layer can be null on its own, so a non-null event may
 * still hold the null options record.
 */
#include "server_property/DirectoryServerOptionsChangedEvent.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

DirectoryServerOptionsChangedEvent::DirectoryServerOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::DirectoryServerOptionsChangedEvent, true)
{ }

DirectoryServerOptionsChangedEvent::DirectoryServerOptionsChangedEvent(
    const DirectoryServerOptions &directoryServerOptions)
    : NetworkMessage(NetworkMessageType::DirectoryServerOptionsChangedEvent, false)
    , m_directoryServerOptions(directoryServerOptions)
{ }

DirectoryServerOptionsChangedEvent DirectoryServerOptionsChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray directoryServerOptionsBytes = reader.readByteArray();
    // This covers reading the byte array element, not the options inside it. An empty list ends
    // here with the null event.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return DirectoryServerOptionsChangedEvent();
    }
    // A list with one empty byte array gets this far and gives a non-null event with the null
    // record, so a receiver has to check the options as well as the event.
    return DirectoryServerOptionsChangedEvent(
        DirectoryServerOptions::fromByteArray(directoryServerOptionsBytes));
}

ArgList DirectoryServerOptionsChangedEvent::toArgs() const
{
    ArgList args;
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_directoryServerOptions.isNull() ? QByteArray() : m_directoryServerOptions.toByteArray());
    return args;
}

QString DirectoryServerOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::DirectoryServerOptionsChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_directoryServerOptions.toString()"), m_directoryServerOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
