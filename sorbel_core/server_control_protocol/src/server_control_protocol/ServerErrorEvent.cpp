/*
 * Moves an error's explanation between its field and a one-element argument list, and prints it.
 * Unlike the requests and responses it derives from NetworkMessage directly and has no request id,
 * so the text sits at index 0.
 */
#include "server_control_protocol/ServerErrorEvent.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

ServerErrorEvent::ServerErrorEvent()
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, true)
{ }

ServerErrorEvent::ServerErrorEvent(const QString &explanation)
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, false)
    , m_explanation(explanation)
{ }

ServerErrorEvent ServerErrorEvent::fromArgs(const ArgList &args)
{
    QString explanation;
    // With no string at index 0 the event is null, and createFromByteArray drops it.
    if (!args.getString(0, &explanation)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerErrorEvent();
    }
    return ServerErrorEvent(explanation);
}

ArgList ServerErrorEvent::toArgs() const
{
    ArgList args;
    args.appendString(m_explanation);
    return args;
}

QString ServerErrorEvent::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_explanation"), m_explanation);
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
