#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

// What the bulk test data is made of: the folders of raw material (pictures that become
// accounts, text files whose lines become public room names or message texts, files that
// become attachments) and the numbers of things to create. Read once from a JSON file.
class TestDataFillerConfig
{
public:
    // Upper bounds of the numbers; a larger configured value is lowered to its bound.
    static constexpr int MaxTotalNumberOfUsers = 1'000'000;
    static constexpr int MaxNumberOfPrivateRoomsPerUser = 1'000;
    static constexpr int MaxTotalNumberOfPublicRooms = 1'000'000;
    static constexpr int MaxUsersInPublicRoom = 100'000;
    static constexpr int MaxTotalNumberOfTextMessages = 100'000'000;
    static constexpr int MaxTotalNumberOfAttachments = 1'000'000;

    // Empty folder lists and all numbers 0.
    TestDataFillerConfig() = default;

    // Reads the JSON file at path (relative to the current folder). Folder entries are taken
    // relative to the file's folder; a missing key gives an empty list or 0, and a number that
    // is not whole, not a number or negative gives 0. Returns false, with *config unchanged,
    // after logging why when the file cannot be read or is not valid JSON.
    static bool fromJsonConfigFile(const QString &path, TestDataFillerConfig *config);

    // The base folder joined with "/" and each element of the array, in array order; an
    // element that is not a text adds the base folder and "/". Not an array: no folder.
    static QStringList dirPathsFromJsonValue(const QString &baseDirPath, const QJsonValue &value);

    const QStringList &charactersDirs() const { return m_charactersDirs; }
    const QStringList &publicRoomNamesDirs() const { return m_publicRoomNamesDirs; }
    const QStringList &textsDirs() const { return m_textsDirs; }
    const QStringList &attachmentsDirs() const { return m_attachmentsDirs; }
    int totalNumberOfUsers() const { return m_totalNumberOfUsers; }
    int minUsersInPublicRoom() const { return m_minUsersInPublicRoom; }
    int maxUsersInPublicRoom() const { return m_maxUsersInPublicRoom; }
    int numberOfPrivateRoomsPerUser() const { return m_numberOfPrivateRoomsPerUser; }
    int totalNumberOfPublicRooms() const { return m_totalNumberOfPublicRooms; }
    int totalNumberOfTextMessages() const { return m_totalNumberOfTextMessages; }
    int totalNumberOfAttachments() const { return m_totalNumberOfAttachments; }

    QString toString() const;

    friend bool operator==(const TestDataFillerConfig &a, const TestDataFillerConfig &b) = default;

private:
    QStringList m_charactersDirs;
    QStringList m_publicRoomNamesDirs;
    QStringList m_textsDirs;
    QStringList m_attachmentsDirs;
    int m_totalNumberOfUsers = 0;
    int m_minUsersInPublicRoom = 0;
    int m_maxUsersInPublicRoom = 0;
    int m_numberOfPrivateRoomsPerUser = 0;
    int m_totalNumberOfPublicRooms = 0;
    int m_totalNumberOfTextMessages = 0;
    int m_totalNumberOfAttachments = 0;
};
