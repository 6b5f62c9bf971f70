/*
 * Checks the answers of the permission watchers for messages, issues, meetings, attachments and
 * reactions against tables of cases. Each row names a case, builds a watcher for a target and a
 * requester, and gives the text expected from it: GrantedText, DeniedText or a specific reason.
 * The users, rooms, messages and files come from the base fixture, as do watcher(), expectCases()
 * and putMember(). Some rows break two rules at once, so the tables fix the order of the checks as
 * well as their outcome. Tests that change a membership do so after their first table and then run
 * a second one.
 */
#include "CreateAttachmentForExistingTextMessagePermissionWatcher.h"
#include "CreateAttachmentWithNewTextMessagePermissionWatcher.h"
#include "CreateIssuesPermissionWatcher.h"
#include "CreateMeetingsPermissionWatcher.h"
#include "CreateTextMessagePermissionWatcher.h"
#include "DeleteTextMessagePermissionWatcher.h"
#include "DownloadAttachmentPermissionWatcher.h"
#include "MoveAttachmentToAnotherTextMessagePermissionWatcher.h"
#include "ReactToTextMessagePermissionWatcher.h"
#include "RenameOrDeleteAttachmentPermissionWatcher.h"
#include "RoomAndMessagePermissionWatcherTestWorld.h"
#include "SetIssuePropertyPermissionWatcher.h"
#include "UpdateTextMessagePermissionWatcher.h"
#include "UploadAttachmentPermissionWatcher.h"

namespace {

// Adds the reason texts that several rows share. A row with one of these pins the very check that
// refused, while a row with DeniedText only shows that the request was refused.
class TextMessagePermissionWatchersTest : public RoomAndMessagePermissionWatcherTestWorld
{
protected:
    // Builds the refusal for a requester without a membership in the room. Some watchers answer an
    // outsider with this text and others with DeniedText or an ownership text, so the choice in a
    // row is part of what is tested.
    static QString notMember(qint64 userId, qint64 roomId)
    {
        // Each arg() fills the lowest place marker still left, so the order of the calls decides
        // which id lands where: notMember(7, 3) ends in "userId=7 and roomId=3."
        return QStringLiteral("Permission denied: UserToRoomRelation not found by userId=%1 and roomId=%2.")
            .arg(userId)
            .arg(roomId);
    }
    static inline const QString NotOwnerOfMessage
        = QStringLiteral("Permission denied: Requester is not the owner of this text message.");
    static inline const QString NotOwnerOfFile
        = QStringLiteral("Permission denied: The requester user is not the owner of this attachment.");
    // Both ways to a new meeting, and the change of a comment's type to a meeting, are expected to
    // give this same text.
    static inline const QString MeetingInDiscussion
        = QStringLiteral("Permission denied: Creating meetings in discussion is forbidden.");
    static inline const QString SameType
        = QStringLiteral("Permission denied: Text message is already has the same text message type.");
};

// Covers new messages, comments, issues and meetings. An administrator gets no right to write from
// that role alone: in OpenRoom, without a membership, the answer is DeniedText, while in
// ClosedRoom, as a member, even a restricted issue is granted.
TEST_F(TextMessagePermissionWatchersTest, WriteMessagesIssuesAndMeetings)
{
    using Create = CreateTextMessagePermissionWatcher;
    using Issues = CreateIssuesPermissionWatcher;
    using Meetings = CreateMeetingsPermissionWatcher;
    const TextMessageType issue = TextMessageType::Issue;
    const TextMessageType meeting = TextMessageType::Meeting;
    // The meeting rows show that the discussion rule comes before membership: an outsider who asks
    // for a meeting in a discussion gets MeetingInDiscussion, not DeniedText. The rule also holds
    // for a moderator, whom the restrictions of ClosedRoom do not stop.
    // CreateTextMessagePermissionWatcher without a type argument checks a regular message, and
    // with one it checks that type.
    expectCases({
        {"member", watcher<Create>(OpenRoom, false, Member), GrantedText},
        {"member, comment", watcher<Create>(OpenRoom, true, Member), GrantedText},
        {"comment where comments are restricted", watcher<Create>(ClosedRoom, true, Member), DeniedText},
        {"moderator of the restricted room", watcher<Create>(ClosedRoom, true, Moderator), GrantedText},
        {"administrator not a member", watcher<Create>(OpenRoom, false, Admin), DeniedText},
        {"outsider", watcher<Create>(OpenRoom, false, Outsider), DeniedText},
        {"issue", watcher<Create>(OpenRoom, false, issue, Member), GrantedText},
        {"issue where issues are restricted", watcher<Create>(ClosedRoom, false, issue, Member), DeniedText},
        {"issue, administrator member", watcher<Create>(ClosedRoom, false, issue, Admin), GrantedText},
        {"meeting", watcher<Create>(OpenRoom, false, meeting, Member), GrantedText},
        {"meeting in a discussion", watcher<Create>(OpenRoom, true, meeting, Member), MeetingInDiscussion},
        {"meeting in a discussion, outsider", watcher<Create>(OpenRoom, true, meeting, Outsider),
            MeetingInDiscussion},

        {"create issues", watcher<Issues>(OpenRoom, Member), GrantedText},
        {"create issues, restricted", watcher<Issues>(ClosedRoom, Member), DeniedText},
        {"create issues, moderator", watcher<Issues>(ClosedRoom, Moderator), GrantedText},
        {"create meetings", watcher<Meetings>(OpenRoom, false, Member), GrantedText},
        {"create meetings in a discussion", watcher<Meetings>(OpenRoom, true, Moderator),
            MeetingInDiscussion},
        {"create meetings, outsider", watcher<Meetings>(OpenRoom, false, Outsider), DeniedText},
    });
}

// Covers edits, type changes and deletion. UpdateTextMessagePermissionWatcher serves the first
// two: without a type argument it checks a plain edit, with one it checks a change to that type,
// which has to pass further rules.
TEST_F(TextMessagePermissionWatchersTest, EditChangeTypeAndDeleteMessages)
{
    using Update = UpdateTextMessagePermissionWatcher;
    using Delete = DeleteTextMessagePermissionWatcher;
    const TextMessageType regular = TextMessageType::Regular;
    const TextMessageType issue = TextMessageType::Issue;
    const TextMessageType meeting = TextMessageType::Meeting;
    // A plain edit or a deletion is granted to an administrator without a membership, but a change
    // to an issue is not, just as such an administrator may not create one. SameType and
    // MeetingInDiscussion reach administrators too, so neither rule may be skipped for them. An
    // outsider is refused here as a non-owner, not as a non-member. The number 998 in the expected
    // texts is the id behind MissingMessage, so the two must change together.
    expectCases({
        {"edit a missing message", watcher<Update>(MissingMessage, Member),
            "Permission denied: TextMessage not found by textMessageId=998."},
        {"author", watcher<Update>(MemberMessage, Member), GrantedText},
        {"author of a comment", watcher<Update>(MemberComment, Member), GrantedText},
        {"author where editing is restricted", watcher<Update>(ClosedMemberMessage, Member), DeniedText},
        {"another member's message", watcher<Update>(PeerMessage, Member), NotOwnerOfMessage},
        {"outsider", watcher<Update>(MemberMessage, Outsider), NotOwnerOfMessage},
        {"moderator", watcher<Update>(PeerMessage, Moderator), GrantedText},
        // The moderator test reads the membership's flag alone.
        {"suspended moderator", watcher<Update>(PeerMessage, SuspendedModerator), GrantedText},
        {"administrator not a member", watcher<Update>(PeerMessage, Admin), GrantedText},
        {"administrator member", watcher<Update>(ClosedMemberMessage, Admin), GrantedText},

        {"to the same type, administrator", watcher<Update>(MemberIssue, issue, Admin), SameType},
        {"to the same type, author", watcher<Update>(MemberMessage, regular, Member), SameType},
        {"to an issue where issues are restricted, author",
            watcher<Update>(ClosedMemberMessage, issue, Member), DeniedText},
        {"to an issue, administrator not a member", watcher<Update>(MemberMessage, issue, Admin), DeniedText},
        {"to an issue, administrator member", watcher<Update>(ClosedMemberMessage, issue, Admin),
            GrantedText},
        {"comment to a meeting", watcher<Update>(MemberComment, meeting, Member), MeetingInDiscussion},
        {"comment to a meeting, administrator", watcher<Update>(MemberComment, meeting, Admin),
            MeetingInDiscussion},
        {"to a meeting", watcher<Update>(MemberMessage, meeting, Member), GrantedText},
        {"issue back to a regular message", watcher<Update>(MemberIssue, regular, Member), GrantedText},
        {"to a meeting, another member's message", watcher<Update>(PeerMessage, meeting, Member),
            NotOwnerOfMessage},

        {"delete a missing message", watcher<Delete>(MissingMessage, Member),
            "Permission denied: TextMessage not found by textMessageId=998."},
        {"delete, author", watcher<Delete>(MemberComment, Member), GrantedText},
        {"delete, author where restricted", watcher<Delete>(ClosedMemberMessage, Member), DeniedText},
        {"delete another member's message", watcher<Delete>(PeerMessage, Member), NotOwnerOfMessage},
        {"delete, moderator", watcher<Delete>(PeerMessage, Moderator), GrantedText},
        {"delete, administrator not a member", watcher<Delete>(PeerMessage, Admin), GrantedText},
    });
}

// Covers changes to the properties of an issue, which the author, a moderator, the assignee, or a
// member with the needed right may make.
TEST_F(TextMessagePermissionWatchersTest, ChangeIssueProperties)
{
    using W = SetIssuePropertyPermissionWatcher;
    // The rows fix a sequence: the message must exist, then the requester, then the membership,
    // and only then is the type looked at. The author in ClosedRoom who may not edit therefore
    // still gets "Issue expected" for a regular message, not DeniedText. Being the assignee makes
    // up for the missing right: the same Member is granted ClosedAssignedIssue and refused
    // ClosedUnassignedIssue. Unlike for edits, an administrator needs a membership here.
    expectCases({
        {"missing message", watcher<W>(MissingMessage, Member),
            "Permission denied: TextMessage not found by textMessageId=998."},
        {"missing requester", watcher<W>(MemberIssue, MissingUser),
            "Permission denied: User not found by userId=99."},
        {"outsider", watcher<W>(MemberIssue, Outsider), notMember(Outsider, OpenRoom)},
        {"administrator not a member", watcher<W>(MemberIssue, Admin), notMember(Admin, OpenRoom)},
        {"author", watcher<W>(MemberIssue, Member), GrantedText},
        {"moderator", watcher<W>(MemberIssue, Moderator), GrantedText},
        {"not an issue", watcher<W>(MemberMessage, Peer), "Permission denied: Issue expected."},
        {"not an issue, author who may not edit", watcher<W>(ClosedMemberMessage, Member),
            "Permission denied: Issue expected."},
        // The assignee stands third in a list that is not in order.
        {"assignee", watcher<W>(MemberIssue, Peer), GrantedText},
        {"assignee who may not edit", watcher<W>(ClosedAssignedIssue, Member), GrantedText},
        {"unrelated member, allowed", watcher<W>(PeerIssue, Member), GrantedText},
        {"unrelated member, restricted", watcher<W>(ClosedUnassignedIssue, Member), DeniedText},
    });
}

// Covers the two ways to attach a file: together with a new message, where the target is a room,
// and to an existing message, where the target is that message and its ownership counts as well.
TEST_F(TextMessagePermissionWatchersTest, CreateAttachments)
{
    using WithNew = CreateAttachmentWithNewTextMessagePermissionWatcher;
    using ForExisting = CreateAttachmentForExistingTextMessagePermissionWatcher;
    // Both watchers name the missing membership, where CreateTextMessagePermissionWatcher answers
    // DeniedText to the same outsider. The author who may not edit gets a reason of its own, which
    // keeps this case apart from missing file rights, for which the second table of the next test
    // expects DeniedText. The adjacent literals of that reason are joined into one string, so the
    // spaces at their ends matter.
    expectCases({
        {"new message", watcher<WithNew>(OpenRoom, false, Member), GrantedText},
        {"new comment", watcher<WithNew>(OpenRoom, true, Member), GrantedText},
        {"new comment where comments are restricted", watcher<WithNew>(ClosedRoom, true, Member), DeniedText},
        {"new message where editing is restricted", watcher<WithNew>(ClosedRoom, false, Member), GrantedText},
        {"new message, outsider", watcher<WithNew>(OpenRoom, false, Outsider), notMember(Outsider, OpenRoom)},
        {"new message, administrator not a member", watcher<WithNew>(OpenRoom, false, Admin),
            notMember(Admin, OpenRoom)},

        {"missing message", watcher<ForExisting>(MissingMessage, Member),
            "Permission denied: TextMessage not found by textMessageId=998."},
        {"outsider", watcher<ForExisting>(MemberMessage, Outsider), notMember(Outsider, OpenRoom)},
        {"administrator not a member", watcher<ForExisting>(MemberMessage, Admin),
            notMember(Admin, OpenRoom)},
        {"administrator member", watcher<ForExisting>(ClosedMemberMessage, Admin), GrantedText},
        {"moderator", watcher<ForExisting>(PeerMessage, Moderator), GrantedText},
        {"author", watcher<ForExisting>(MemberMessage, Member), GrantedText},
        {"author of a comment", watcher<ForExisting>(MemberComment, Member), GrantedText},
        {"author who may not edit", watcher<ForExisting>(ClosedMemberMessage, Member),
            "Permission denied: Since there is no permission to update a text message, there is no "
            "permission to "
            "add an attachment to it."},
        {"another member's message", watcher<ForExisting>(PeerMessage, Member), NotOwnerOfMessage},
    });
}

// Covers what can be done with an attachment that already has a record. Uploading and renaming
// depend on who owns it, downloading only on membership in its room, and moving on the rights at
// both ends.
TEST_F(TextMessagePermissionWatchersTest, UploadDownloadRenameAndMoveAttachments)
{
    using Upload = UploadAttachmentPermissionWatcher;
    using Download = DownloadAttachmentPermissionWatcher;
    using Rename = RenameOrDeleteAttachmentPermissionWatcher;
    using Move = MoveAttachmentToAnotherTextMessagePermissionWatcher;
    const QList<qint64> openAndPrivate {MemberFile, PrivateFile};
    // The missing id stands between two files that Member may download, so the refusal can only
    // come from that id.
    const QList<qint64> withMissing {MemberFile, MissingFile, ClosedMemberFile};
    // Two ids would be refused for Moderator, each with a different text, so the text returned
    // shows which one was reached first.
    const QList<qint64> privateBeforeMissing {MemberFile, PrivateFile, MissingFile};
    // For uploads ownership is tested before membership, so an outsider gets NotOwnerOfFile. An
    // administrator without a membership may rename a file but not upload its content. A download
    // list is checked in order: for privateBeforeMissing, MemberFile passes, PrivateFile fails on
    // membership, and MissingFile is never reported. An empty list is granted even to an outsider,
    // since nothing in it can be refused. Moves give DeniedText for every refusal, even when the
    // target message does not exist.
    expectCases({
        {"upload a missing attachment", watcher<Upload>(MissingFile, Member),
            "Permission denied: Attachment not found by attachmentId=9998."},
        {"upload, author", watcher<Upload>(MemberFile, Member), GrantedText},
        {"upload, another member", watcher<Upload>(PeerFile, Member), NotOwnerOfFile},
        {"upload, the other member of a private room", watcher<Upload>(PrivateFile, Peer), NotOwnerOfFile},
        {"upload, outsider", watcher<Upload>(MemberFile, Outsider), NotOwnerOfFile},
        {"upload, moderator", watcher<Upload>(PeerFile, Moderator), GrantedText},
        {"upload, administrator not a member", watcher<Upload>(PeerFile, Admin), DeniedText},
        {"upload, administrator member", watcher<Upload>(ClosedMemberFile, Admin), GrantedText},
        // Sending files into the room is enough where attaching to one's own messages is not.
        {"upload, author where editing is restricted", watcher<Upload>(ClosedMemberFile, Member),
            GrantedText},

        {"download", watcher<Download>(openAndPrivate, Member), GrantedText},
        {"download none", watcher<Download>(QList<qint64>(), Outsider), GrantedText},
        {"download a missing attachment", watcher<Download>(withMissing, Member),
            "Permission denied: Attachment not found by attachmentId=9998."},
        {"download stops at the first foreign room", watcher<Download>(privateBeforeMissing, Moderator),
            notMember(Moderator, PrivateRoom)},
        {"download one, outsider", watcher<Download>(MemberFile, Outsider), notMember(Outsider, OpenRoom)},
        {"download one, administrator not a member", watcher<Download>(MemberFile, Admin),
            notMember(Admin, OpenRoom)},
        {"download one, administrator member", watcher<Download>(ClosedMemberFile, Admin), GrantedText},

        {"rename a missing attachment", watcher<Rename>(MissingFile, Member),
            "Permission denied: Attachment not found by attachmentId=9998."},
        {"rename, author", watcher<Rename>(MemberFile, Member), GrantedText},
        {"rename, author of a comment", watcher<Rename>(MemberCommentFile, Member), GrantedText},
        {"rename, author where editing is restricted", watcher<Rename>(ClosedMemberFile, Member), DeniedText},
        {"rename, another member", watcher<Rename>(PeerFile, Member), NotOwnerOfFile},
        {"rename, moderator", watcher<Rename>(PeerFile, Moderator), GrantedText},
        {"rename, administrator not a member", watcher<Rename>(PeerFile, Admin), GrantedText},

        {"move to one's own comment", watcher<Move>(MemberFile, MemberComment, Member), GrantedText},
        {"move to another member's message", watcher<Move>(MemberFile, PeerMessage, Member), DeniedText},
        {"move another member's attachment", watcher<Move>(PeerFile, MemberMessage, Member), DeniedText},
        {"move to a missing message", watcher<Move>(MemberFile, MissingMessage, Member), DeniedText},
        {"move, moderator", watcher<Move>(PeerFile, MemberMessage, Moderator), GrantedText},
    });

    // Without the file rights of the main thread, the author keeps only those of discussions.
    RoomPermissions noFiles;
    // Only these two main-thread items are denied; the rest keep their defaults, which the granted
    // upload to a comment below relies on.
    noFiles.m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread = PermissionState::Denied;
    noFiles.m_canSendFilesIntoRoomInMainThread = PermissionState::Denied;
    // Replaces Member's rights in OpenRoom for the rest of this test. It has to stay below the
    // first table, which expects the same uploads, renames and moves by Member to be granted.
    putMember(Member, OpenRoom, false, noFiles);
    // The last row repeats the move from MemberFile to MemberComment that was granted above. The
    // comment would still accept a file, so the refusal shows that the message the file leaves is
    // checked too.
    expectCases({
        {"upload, author without file rights", watcher<Upload>(MemberFile, Member), DeniedText},
        {"upload to a comment", watcher<Upload>(MemberCommentFile, Member), GrantedText},
        {"rename, author without file rights", watcher<Rename>(MemberFile, Member), DeniedText},
        {"attach to one's own message",
            watcher<CreateAttachmentForExistingTextMessagePermissionWatcher>(MemberMessage, Member),
            DeniedText},
        {"attach with a new message",
            watcher<CreateAttachmentWithNewTextMessagePermissionWatcher>(OpenRoom, false, Member),
            DeniedText},
        {"move out of a message without file rights", watcher<Move>(MemberFile, MemberComment, Member),
            DeniedText},
    });
}

// Covers emoji reactions, which need a membership and the matching right but no ownership: Peer
// may react to messages written by Member.
TEST_F(TextMessagePermissionWatchersTest, ReactToMessages)
{
    using W = ReactToTextMessagePermissionWatcher;
    expectCases({
        {"member", watcher<W>(MemberMessage, Peer), GrantedText},
        {"member, comment", watcher<W>(MemberComment, Peer), GrantedText},
        {"outsider", watcher<W>(MemberMessage, Outsider), notMember(Outsider, OpenRoom)},
        {"administrator not a member", watcher<W>(MemberMessage, Admin), notMember(Admin, OpenRoom)},
        {"missing message", watcher<W>(MissingMessage, Member),
            "Permission denied: TextMessage not found by textMessageId=998."},
        {"reactions restricted", watcher<W>(ClosedMemberMessage, Member), DeniedText},
        {"moderator of the restricted room", watcher<W>(ClosedMemberMessage, Moderator), GrantedText},
    });

    // The discussion item decides for comments, the main-thread item for the rest.
    RoomPermissions noDiscussionReactions;
    noDiscussionReactions.m_canReactToTextMessagesWithEmojiInDiscussion = PermissionState::Denied;
    // Gives Peer the changed rights only now, because the first table expects Peer's reaction to
    // the comment to be granted.
    putMember(Peer, OpenRoom, false, noDiscussionReactions);
    // The same user reacts to two messages in one room, so the differing answers can only come
    // from where the message stands.
    expectCases({
        {"comment, discussion reactions denied", watcher<W>(MemberComment, Peer), DeniedText},
        {"top-level, discussion reactions denied", watcher<W>(MemberMessage, Peer), GrantedText},
    });
}

// Checks that the state given to a constructor survives clone(), and that the shorter constructors
// fill in the right defaults. No permission is evaluated here; only the accessors are read.
TEST_F(TextMessagePermissionWatchersTest, ClonesKeepTheTypeChangeAndTheDefaults)
{
    // Passed to clone() as the parent of the copies. A QObject deletes its children, so the test
    // has no delete of its own. Declared first, it is destroyed last.
    QObject parent;
    UpdateTextMessagePermissionWatcher typeChange(MemberMessage, TextMessageType::Meeting, Member, engine());
    auto *typeChangeCopy = qobject_cast<UpdateTextMessagePermissionWatcher *>(typeChange.clone(&parent));
    // qobject_cast gives null when the copy is of another class. ASSERT_NE then leaves the test,
    // while an EXPECT would go on to dereference the null pointer below.
    ASSERT_NE(typeChangeCopy, nullptr);
    EXPECT_TRUE(typeChangeCopy->changesTextMessageType());
    EXPECT_EQ(typeChangeCopy->newTextMessageType(), TextMessageType::Meeting);
    EXPECT_EQ(typeChangeCopy->textMessageId(), MemberMessage);

    // Built without a type, so the copy must not turn into a type change; otherwise a plain edit
    // would run into rules such as SameType.
    UpdateTextMessagePermissionWatcher edit(MemberMessage, Member, engine());
    auto *editCopy = qobject_cast<UpdateTextMessagePermissionWatcher *>(edit.clone(&parent));
    ASSERT_NE(editCopy, nullptr);
    EXPECT_FALSE(editCopy->changesTextMessageType());

    // Uses true for the discussion flag, so that a clone() which dropped it and fell back to false
    // would be noticed.
    CreateTextMessagePermissionWatcher regular(OpenRoom, true, Member, engine());
    EXPECT_EQ(regular.textMessageType(), TextMessageType::Regular);
    auto *regularCopy = qobject_cast<CreateTextMessagePermissionWatcher *>(regular.clone(&parent));
    ASSERT_NE(regularCopy, nullptr);
    EXPECT_TRUE(regularCopy->inDiscussion());
    EXPECT_EQ(regularCopy->roomId(), OpenRoom);

    DownloadAttachmentPermissionWatcher one(PeerFile, Member, engine());
    // The single-id constructor must yield a list of one. The braces build a list that holds
    // PeerFile, whereas parentheses would ask for a list of that length.
    EXPECT_EQ(one.attachmentIds(), QList<qint64> {PeerFile});
}

} // namespace
