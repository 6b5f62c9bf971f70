/*
 * Fills and prints one account record of a user import. The constructor with arguments clears
 * m_isNull, so a record built with it counts as non-null even if its name and room sets are empty,
 * while a default-constructed one stays null.
 */
#include "user/UserToImport.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace client_server_protocol {

UserToImport::UserToImport(const QString &userName, const QString &password, const UserStatus &status,
    bool isAdmin, const UserProperties &properties, const FlatSet<qint64> &roomIds,
    const FlatSet<qint64> &moderatedRoomIds)
    : m_isNull(false)
    , m_userName(userName)
    , m_password(password)
    , m_status(status)
    , m_isAdmin(isAdmin)
    , m_properties(properties)
    , m_roomIds(roomIds)
    , m_moderatedRoomIds(moderatedRoomIds)
{ }

QString UserToImport::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserToImport::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userName"), m_userName);
    // The label names the length, so the number isn't taken for the password itself: a password of
    // 8 Latin letters prints as 8. QString counts UTF-16 code units, so an emoji can add 2.
    builder.add(QStringLiteral("m_password.length()"), QString::number(m_password.length()));
    builder.add(QStringLiteral("m_status.name()"), m_status.name());
    builder.addBool(QStringLiteral("m_isAdmin"), m_isAdmin);
    builder.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    builder.addInt64List(QStringLiteral("m_roomIds"), m_roomIds.values());
    builder.addInt64List(QStringLiteral("m_moderatedRoomIds"), m_moderatedRoomIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
