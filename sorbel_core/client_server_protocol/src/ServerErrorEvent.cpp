/*
 * Carries the server's error text to and from an argument list and prints it for diagnosis. The
 * null flag handed to NetworkMessage is not an element of the list: fromArgs yields a null event
 * by falling back to the default constructor when element 0 cannot be read as a string.
 */
#include "ServerErrorEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ServerErrorEvent::ServerErrorEvent()
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, true)
{ }

ServerErrorEvent::ServerErrorEvent(const QString &explanation)
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, false)
    , m_explanation(explanation)
{ }

ServerErrorEvent ServerErrorEvent::fromArgs(const ArgList &args)
{
    // Elements after the first are not looked at, so a longer list still decodes.
    QString explanation;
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
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ServerErrorEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_explanation"), m_explanation);
    return builder.toString();
}

} // namespace client_server_protocol
