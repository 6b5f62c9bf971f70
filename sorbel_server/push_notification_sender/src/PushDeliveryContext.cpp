/*
 * Carries the target details of one push as a plain value. The constructor stores each argument
 * unchanged and checks nothing, so an empty token or key is kept as it is.
 */
#include "PushDeliveryContext.h"

PushDeliveryContext::PushDeliveryContext(const QByteArray &serverId, qint64 userId, ClientType clientType,
    const QString &clientDeviceToken, const QString &voIpDeviceToken,
    bool isClientSignedByProductionCertificate, const QByteArray &pushNotificationEncryptionKey)
    : m_serverId(serverId)
    , m_userId(userId)
    , m_clientType(clientType)
    , m_clientDeviceToken(clientDeviceToken)
    , m_voIpDeviceToken(voIpDeviceToken)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_pushNotificationEncryptionKey(pushNotificationEncryptionKey)
{ }
