/*
 * Turns a JSON file into a checked set of folder paths and counts for the test data. Reading and
 * parsing can fail and then return false; after that, odd values no longer cause failure but are
 * replaced by 0, an empty list or a limit. The values are gathered in a local object, the range of
 * public room sizes is put in order, and only then is the caller's object assigned.
 */
#include "TestDataFillerConfig.h"

#include "misc/FileUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// A whole JSON number from 0 to the key's limit; anything else that is not a whole number
// gives 0, a negative number 0, and a larger number the limit.
int boundedCountFromJsonObject(const QJsonObject &object, const QString &key, int limit)
{
    // A missing key yields an undefined value, which is not a number, so it takes the same path to
    // 0 as a text or a boolean.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // For example 2.5 and -3 both give 0, while 3.0 passes as 3 because only the numeric value
    // counts, not how it was written.
    if (!std::isfinite(number) || std::floor(number) != number || number < 0)
        return 0;
    // Compared as a double before the conversion, because casting a double beyond the range of int
    // is undefined. With a limit of 1000000, a configured 5000000000 gives 1000000.
    if (number > limit) {
        qWarning() << "Test data filler config value of" << key << "is" << number << "; the limit" << limit
                   << "is used";
        return limit;
    }
    return static_cast<int>(number);
}

} // namespace

bool TestDataFillerConfig::fromJsonConfigFile(const QString &path, TestDataFillerConfig *config)
{
    QByteArray content;
    if (!FileUtil::readAll(path, &content)) {
        qCritical() << "Cannot read config file:" << path;
        return false;
    }
    QJsonParseError parseError {};
    parseError.error = QJsonParseError::NoError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCritical().noquote() << QStringLiteral("Json parse error: ") + parseError.errorString();
        return false;
    }
    // A top-level array gives an empty object: every key is missing.
    const QJsonObject object = document.object();
    // Made absolute from the configuration file's location, so the folder entries do not depend on
    // the current folder. With the current folder /srv, the path conf/data.json gives /srv/conf.
    const QString baseDirPath = QFileInfo(path).absolutePath();

    // Filled separately from *config, which stays untouched on each of the failing returns above.
    TestDataFillerConfig result;
    result.m_charactersDirs = dirPathsFromJsonValue(baseDirPath, object.value("characters_dirs"));
    result.m_publicRoomNamesDirs = dirPathsFromJsonValue(baseDirPath, object.value("public_room_names_dirs"));
    result.m_textsDirs = dirPathsFromJsonValue(baseDirPath, object.value("texts_dirs"));
    result.m_attachmentsDirs = dirPathsFromJsonValue(baseDirPath, object.value("attachments_dirs"));
    result.m_totalNumberOfUsers
        = boundedCountFromJsonObject(object, "total_number_of_users", MaxTotalNumberOfUsers);
    result.m_minUsersInPublicRoom
        = boundedCountFromJsonObject(object, "min_users_in_public_room", MaxUsersInPublicRoom);
    result.m_maxUsersInPublicRoom
        = boundedCountFromJsonObject(object, "max_users_in_public_room", MaxUsersInPublicRoom);
    result.m_numberOfPrivateRoomsPerUser = boundedCountFromJsonObject(
        object, "number_of_private_rooms_per_user", MaxNumberOfPrivateRoomsPerUser);
    result.m_totalNumberOfPublicRooms
        = boundedCountFromJsonObject(object, "total_number_of_public_rooms", MaxTotalNumberOfPublicRooms);
    result.m_totalNumberOfTextMessages
        = boundedCountFromJsonObject(object, "total_number_of_text_messages", MaxTotalNumberOfTextMessages);
    result.m_totalNumberOfAttachments
        = boundedCountFromJsonObject(object, "total_number_of_attachments", MaxTotalNumberOfAttachments);
    // Keeps the minimum at or below the maximum for users of this range. A minimum of 50 with a
    // maximum of 10, or with none given, ends as 50 and 50. Both were already held to the same
    // limit, so raising the maximum cannot exceed it.
    if (result.m_maxUsersInPublicRoom < result.m_minUsersInPublicRoom) {
        qWarning() << "Test data filler config value of max_users_in_public_room is"
                   << result.m_maxUsersInPublicRoom << ", below min_users_in_public_room; it is raised to"
                   << result.m_minUsersInPublicRoom;
        result.m_maxUsersInPublicRoom = result.m_minUsersInPublicRoom;
    }

    qDebug().noquote() << result.toString();
    *config = result;
    return true;
}

QStringList TestDataFillerConfig::dirPathsFromJsonValue(const QString &baseDirPath, const QJsonValue &value)
{
    QStringList dirPaths;
    const QJsonArray array = value.toArray();
    // Entries are joined as plain text, without cleaning or a check that the folder exists. With
    // the base /srv/conf, the array ["a", 5] gives /srv/conf/a and /srv/conf/, and even an entry
    // that starts with a slash is placed below the base.
    for (const QJsonValue &element : array)
        dirPaths.append(baseDirPath + QLatin1Char('/') + element.toString());
    return dirPaths;
}

// Lists each field under its member name for the debug log, with the folders of a list joined into
// one text. A new field has to be added here by hand to show up in the log.
QString TestDataFillerConfig::toString() const
{
    const QString separator = QStringLiteral(", ");
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_charactersDirs", m_charactersDirs.join(separator));
    builder.add("m_publicRoomNamesDirs", m_publicRoomNamesDirs.join(separator));
    builder.add("m_textsDirs", m_textsDirs.join(separator));
    builder.add("m_attachmentsDirs", m_attachmentsDirs.join(separator));
    builder.add("m_totalNumberOfUsers", QString::number(m_totalNumberOfUsers));
    builder.add("m_minUsersInPublicRoom", QString::number(m_minUsersInPublicRoom));
    builder.add("m_maxUsersInPublicRoom", QString::number(m_maxUsersInPublicRoom));
    builder.add("m_numberOfPrivateRoomsPerUser", QString::number(m_numberOfPrivateRoomsPerUser));
    builder.add("m_totalNumberOfPublicRooms", QString::number(m_totalNumberOfPublicRooms));
    builder.add("m_totalNumberOfTextMessages", QString::number(m_totalNumberOfTextMessages));
    builder.add("m_totalNumberOfAttachments", QString::number(m_totalNumberOfAttachments));
    return builder.toString();
}
