/*
 * Carries a user id and an encoded picture through an argument list, treating the picture as
 * opaque bytes that are neither decoded nor checked here. The null flag is set by the choice of
 * constructor and is not one of the arguments.
 */
#include "video/CameraSnapshotBroadcast.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CameraSnapshotBroadcast::CameraSnapshotBroadcast()
    : NetworkMessage(NetworkMessageType::CameraSnapshotBroadcast, true)
{ }

CameraSnapshotBroadcast::CameraSnapshotBroadcast(qint64 userId, const QByteArray &cameraSnapshotImageData)
    : NetworkMessage(NetworkMessageType::CameraSnapshotBroadcast, false)
    , m_userId(userId)
    , m_cameraSnapshotImageData(cameraSnapshotImageData)
{ }

// Two successful reads give a non-null message whatever the values, so an empty picture or user id
// 0 is accepted. A failed read logs the arguments and gives the null message.
CameraSnapshotBroadcast CameraSnapshotBroadcast::fromArgs(const ArgList &args)
{
    qint64 userId = 0;
    QByteArray cameraSnapshotImageData;
    if (!args.getInt64(0, &userId) || !args.getByteArray(1, &cameraSnapshotImageData)) {
        qCritical() << "Wrong args:" << args.toString();
        return CameraSnapshotBroadcast();
    }
    return CameraSnapshotBroadcast(userId, cameraSnapshotImageData);
}

ArgList CameraSnapshotBroadcast::toArgs() const
{
    ArgList args;
    args.appendInt64(m_userId);
    args.appendByteArray(m_cameraSnapshotImageData);
    return args;
}

QString CameraSnapshotBroadcast::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CameraSnapshotBroadcast::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // Prints the byte count in place of the picture, which keeps log lines short however large the
    // picture is.
    builder.add(QStringLiteral("m_cameraSnapshotImageData.size()"),
        QString::number(m_cameraSnapshotImageData.size()));
    return builder.toString();
}

} // namespace client_server_protocol
