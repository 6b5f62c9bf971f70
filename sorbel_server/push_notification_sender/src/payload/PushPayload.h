#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include "payload/PushPayloadType.h"

// The content of one push notification for one user of one server. Every value of both JSON
// objects is a string: the mobile clients read them as such.
//
// toJsonObject() is the plain object (type and ids) that travels in clear; toExtendedJsonObject()
// adds the display texts and is only ever sent encrypted with the recipient session's key.
// A payload does not change once constructed and is copied by value.
class PushPayload
{
public:
    PushPayload(PushPayloadType type, const QByteArray &serverId, qint64 recipientUserId);
    virtual ~PushPayload();

    PushPayload(const PushPayload &) = default;
    PushPayload &operator=(const PushPayload &) = default;
    PushPayload(PushPayload &&) = default;
    PushPayload &operator=(PushPayload &&) = default;

    virtual QString toString() const;
    // "type", "serverId", "recipientUserId".
    virtual QJsonObject toJsonObject() const;
    // The same as toJsonObject() unless a payload class has texts to add.
    virtual QJsonObject toExtendedJsonObject() const;

    PushPayloadType type() const { return m_type; }
    const QByteArray &serverId() const { return m_serverId; }
    qint64 recipientUserId() const { return m_recipientUserId; }

    // The JSON forms of the values: the type's decimal code, the server id in lower-case
    // hexadecimal (two digits per byte) and an id in decimal.
    static QString typeText(PushPayloadType type);
    static QString serverIdText(const QByteArray &serverId);
    static QString idText(qint64 id);

protected:
    // The members "type", "serverId" and "recipientUserId".
    QJsonObject baseJsonObject() const;

private:
    PushPayloadType m_type;
    QByteArray m_serverId;
    qint64 m_recipientUserId = 0;
};
