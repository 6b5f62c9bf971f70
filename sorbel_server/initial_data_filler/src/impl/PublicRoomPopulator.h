#pragma once

#include "UserToRoomRelation.h"
#include "impl/Populator.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>

namespace initial_data_filler_impl {

// The public rooms of the test data, named by the non-empty lines of the ".txt" files below
// the configured folders (repeated when there are fewer lines than rooms), each with a random
// number of random members whose membership flags are drawn too.
class PublicRoomPopulator : public Populator
{
    Q_OBJECT

public:
    explicit PublicRoomPopulator(TestDataFillerContext *context);

    // The file's lines without the empty ones (a line of spaces is kept); none, after the file
    // utility has logged why, when the file cannot be read.
    static QStringList readNonEmptyLines(const QString &filePath);
    // The relation with each of the flags moderator, notifications muted, pinned and archived
    // set with a chance of one in five.
    static UserToRoomRelation withRandomFlags(const UserToRoomRelation &relation);

    // The names still to be used, in the order in which the rooms are made.
    const QStringList &roomNames() const { return m_roomNames; }

private slots:
    void createNextPublicRooms();

private:
    void prepare() override;
    bool isFinished() const override;
    void createNextItem() override;
    void connectStepSlot(GreenTimer *timer) override;

    void loadPublicRoomNames();
    void createPublicRoom(const QString &roomName);
    // Ascending ids of the members of a new room.
    QList<qint64> randomRoomMembers() const;

    QStringList m_roomNames;
    // The ids of all accounts, read once at the start.
    QList<qint64> m_userIds;
};

} // namespace initial_data_filler_impl
