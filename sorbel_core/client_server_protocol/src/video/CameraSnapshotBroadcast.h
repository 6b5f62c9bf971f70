#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// A still picture of a user's camera, sent by that user's client and forwarded unchanged to
// the users who share a room with it. Arguments: [Int64 user id, ByteArray encoded picture],
// read by position; the picture is never printed, only its size. Never compressed.
class CameraSnapshotBroadcast : public NetworkMessage
{
public:
    CameraSnapshotBroadcast();
    CameraSnapshotBroadcast(qint64 userId, const QByteArray &cameraSnapshotImageData);
    CameraSnapshotBroadcast(const CameraSnapshotBroadcast &other) = default;

    static CameraSnapshotBroadcast fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const QByteArray &cameraSnapshotImageData() const { return m_cameraSnapshotImageData; }

private:
    qint64 m_userId = 0;
    QByteArray m_cameraSnapshotImageData;
};

} // namespace client_server_protocol
