/*
 * Converts the Firebase settings to and from three string arguments. fromArgs pulls them one after
 * another from an ArgReader and builds the settings only after the reader reports no error.
 * Otherwise the arguments are logged and the null event is returned, which isNull() tells apart
 * from an event with empty settings.
 */
#include "push_notifications/FirebaseOptionsChangedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

FirebaseOptionsChangedEvent::FirebaseOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::FirebaseOptionsChangedEvent, true)
{ }

FirebaseOptionsChangedEvent::FirebaseOptionsChangedEvent(const FirebaseOptions &firebaseOptions)
    : NetworkMessage(NetworkMessageType::FirebaseOptionsChangedEvent, false)
    , m_firebaseOptions(firebaseOptions)
{ }

FirebaseOptionsChangedEvent FirebaseOptionsChangedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reads take the elements in the order toArgs appends them. All three are strings, so
    // swapping two reads would raise no type error but would put, say, the application id into the
    // project id.
    const QString projectId = reader.readString();
    const QString applicationId = reader.readString();
    const QString apiKey = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return FirebaseOptionsChangedEvent();
    }
    return FirebaseOptionsChangedEvent(FirebaseOptions(projectId, applicationId, apiKey));
}

ArgList FirebaseOptionsChangedEvent::toArgs() const
{
    ArgList args;
    args.appendString(m_firebaseOptions.projectId());
    args.appendString(m_firebaseOptions.applicationId());
    args.appendString(m_firebaseOptions.apiKey());
    return args;
}

QString FirebaseOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::FirebaseOptionsChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_firebaseOptions.toString()"), m_firebaseOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
