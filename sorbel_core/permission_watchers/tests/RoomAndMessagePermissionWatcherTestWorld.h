#pragma once

#include "PermissionWatcher.h"
#include "PermissionWatcherTestWorld.h"
#include "TextMessageType.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A small organisation in which every room and message rule can be told apart. The basic
// global, public and private layers grant everything; the closed room's own layer takes the
// listed rights away from its plain members.
//
// users     1 administrator (member of the closed room and of the second private room only)
//           2 moderator of both public rooms      3 member of both public rooms and room 12
//           4 outsider (may create no room)       5 suspended moderator of the open room
//           6 peer: member of the open room and of room 12; 99 is missing
// rooms     10 open public room (self-add and self-remove on; moderators 2 and 5)
//           11 closed public room (both off; moderator 2; restricted layer)
//           12 private room of 3 and 6             13 private room of 1 and 2; 98 is missing
// messages  100 by 3 in 10, 101 its comment by 3, 102 issue by 3 assigned to 50, 40, 6, 30
//           (not in order), 104 by 6 in 10, 105 issue by 6 without assignees, 110 by 3 in 11,
//           111 issue by 2 in 11 without assignees, 112 issue by 2 in 11 assigned to 3,
//           120 by 3 in 12; 998 is missing
// files     1000 on 100, 1001 on 101, 1004 on 104, 1010 on 110, 1020 on 120; 9998 is missing
class RoomAndMessagePermissionWatcherTestWorld : public PermissionWatcherTestWorld
{
protected:
    static constexpr qint64 Admin = 1;
    static constexpr qint64 Moderator = 2;
    static constexpr qint64 Member = 3;
    static constexpr qint64 Outsider = 4;
    static constexpr qint64 SuspendedModerator = 5;
    static constexpr qint64 Peer = 6;
    static constexpr qint64 MissingUser = 99;

    static constexpr qint64 OpenRoom = 10;
    static constexpr qint64 ClosedRoom = 11;
    static constexpr qint64 PrivateRoom = 12;
    static constexpr qint64 AdminPrivateRoom = 13;
    static constexpr qint64 MissingRoom = 98;

    static constexpr qint64 MemberMessage = 100;
    static constexpr qint64 MemberComment = 101;
    static constexpr qint64 MemberIssue = 102;
    static constexpr qint64 PeerMessage = 104;
    static constexpr qint64 PeerIssue = 105;
    static constexpr qint64 ClosedMemberMessage = 110;
    static constexpr qint64 ClosedUnassignedIssue = 111;
    static constexpr qint64 ClosedAssignedIssue = 112;
    static constexpr qint64 PrivateMessage = 120;
    static constexpr qint64 MissingMessage = 998;

    static constexpr qint64 MemberFile = 1000;
    static constexpr qint64 MemberCommentFile = 1001;
    static constexpr qint64 PeerFile = 1004;
    static constexpr qint64 ClosedMemberFile = 1010;
    static constexpr qint64 PrivateFile = 1020;
    static constexpr qint64 MissingFile = 9998;

    static inline const QString GrantedText = QStringLiteral("Permission granted.");
    static inline const QString DeniedText = QStringLiteral("Permission denied.");

    using WatcherFactory = std::function<std::unique_ptr<PermissionWatcher>()>;
    struct WatcherCase
    {
        const char *name;
        WatcherFactory make;
        QString text;
    };

    void SetUp() override;

    // What the closed room takes away from its plain members.
    static RoomPermissions closedRoomLayer();

    void putTextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        const TextMessageType &textMessageType = TextMessageType::Regular,
        const QList<qint64> &issueAssignees = {});

    // Each case's Permission::toString; its clone (same class, given parent) answers the same.
    void expectCases(const QList<WatcherCase> &cases);

    // A factory of the watcher with these arguments, the requester last, over this engine.
    template<typename Watcher, typename... Args> WatcherFactory watcher(Args... args)
    {
        return [this, args...] { return std::make_unique<Watcher>(args..., engine()); };
    }
};
