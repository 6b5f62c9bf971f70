#pragma once

#include "UserSessionSnapshotRow.h"
#include "session_info/SliceScheduler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QtGlobal>

#include <functional>

class SorbelServer;
class UserSession;
class UserSessionPreserver;

// The periodic save of the session preserver: brings the snapshot table to exactly one row per
// resumable session, with the session's current last access, and no other row (as if every row
// were deleted and the sessions written again), but writes only what differs: the last access
// of a session that was used, the row of a session that went (or is no longer resumable), the
// row of a session that has none (unless its user has gone), a row whose other columns no
// longer match its session, and a row that no session's id reaches (its id unreadable, or
// stored in another form than the one written, which no update of its last access finds). A row's user
// exists while it does: deleting a user deletes its rows. A stray row of a live session (its id
// in another form) goes in the same step, and so the same commit, as the session's proper row
// is written, unless that row is stored already: a save cut short at any point leaves every
// live session a row.
//
// A save walks the table in pages in row id order and then checks the sessions whose rows it
// did not meet: each session the walk meets is marked with the save's number, and the check
// walks the users with a resumable session (those with a device token, then those with a Web
// session) in ascending order, a user at a time. It runs in slices, one per event-loop turn,
// each reading at most one page or checking about a page's worth of sessions, and yielding after
// SliceBudgetInMillis, so connections, timers and posted calls are served between them and each
// slice's writes are committed with its turn. Nothing it holds grows with the sessions: no turn
// lists, copies or frees every session, however many there are. Everything written is taken from
// the live session when the row is handled, so a row read before its session ended, was saved
// on its own or was used again only leads to a write of the current state (or a delete of a row
// that is already gone). Sessions made during a save are written when they are made; the save
// writes them too if their row is missing.
//
// A save never runs while the preserver restores: the rows of the sessions still waiting must
// stay. Main thread only.
class UserSessionSnapshotSaver : public QObject
{
    Q_OBJECT

public:
    // Rows handled (or sessions checked) per slice, and the rows of the one page it may read.
    static constexpr int DefaultSliceRowCount = 500;
    // The time after which a slice yields, as the restore's slices do.
    static constexpr qint64 SliceBudgetInMillis = 20;
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // A child of the preserver, which tells whether it restores.
    UserSessionSnapshotSaver(SorbelServer *server, UserSessionPreserver *preserver);

    // Starts a save, whose first slice runs at once; nothing while one runs or the preserver
    // restores.
    void start();
    bool isRunning() const { return m_phase != Phase::Idle; }
    // The walk over the rows has ended and the sessions are being checked for a missing row.
    bool isCheckingSessions() const { return m_phase == Phase::CheckingSessions; }

    // At least 1. Tests make it small.
    void setSliceRowCount(int count);
    // The clock the slices' budget is measured with (a steady clock unless set).
    void setClock(Clock clock);
    // How the next slice is run (posted unless set). Tests hold or stop a save with it.
    void setSliceScheduler(SliceScheduler scheduler);

    // Of the running save, or of the last one.
    int sliceCount() const { return m_sliceCount; }
    qint64 rowsRead() const { return m_rowsRead; }
    // Row deletes, inserts and updates issued.
    qint64 rowsWritten() const { return m_rowsWritten; }
    // Sessions the running or last save has checked for a missing row, and the most of them one
    // slice checked.
    qint64 sessionsChecked() const { return m_sessionsChecked; }
    qint64 mostSessionsCheckedInASlice() const { return m_mostSessionsCheckedInASlice; }

signals:
    // A slice has ended (its number within the save, counted from 1).
    void sliceFinished(int sliceNumber);
    // The table matches the sessions as they were when the save handled them.
    void finished();

private slots:
    void runSlice();

private:
    enum class Phase {
        Idle,
        // Walking the table's rows.
        WalkingRows,
        // Checking the sessions whose rows the walk did not meet.
        CheckingSessions,
    };
    // Which users the check walks: first those with a device token, then those with a Web
    // session (a user of both is checked twice, finding his sessions marked the second time).
    enum class CheckedUsers {
        WithClientDeviceToken,
        WithWebUserSession,
    };

    qint64 nowMillis() const;
    // One step of work; its size (rows handled, sessions checked, at least 1), or 0 when the
    // slice must end (a second page would be read).
    qsizetype runStep(bool *isPageRead);
    void handleRow(const UserSessionSnapshotRow &row);
    // A row that no session's id reaches (see the class comment), on the turn it was read.
    void handleStrayRow(const UserSessionSnapshotRow &row);
    // Checks the sessions of the next user; the number checked.
    qsizetype checkNextUser();
    void checkSession(UserSession *session);
    void beginCheckingSessions();
    void finish();
    // Drops what the save holds.
    void reset();

    SorbelServer *m_server = nullptr;
    UserSessionPreserver *m_preserver = nullptr;
    Clock m_clock;
    SliceScheduler m_sliceScheduler;
    int m_sliceRowCount = DefaultSliceRowCount;

    Phase m_phase = Phase::Idle;
    int m_sliceCount = 0;
    qint64 m_rowsRead = 0;
    qint64 m_rowsWritten = 0;
    // Every row up to this row id has been read.
    qint64 m_walkedRowId = 0;
    QList<UserSessionSnapshotRow> m_rowsInHand;
    qsizetype m_nextRowInHand = 0;
    // Counts the saves; the sessions whose rows the running one met, or wrote, bear its number.
    quint64 m_saveNumber = 0;
    CheckedUsers m_checkedUsers = CheckedUsers::WithClientDeviceToken;
    // The users up to this id (of those the check walks now) have been checked.
    qint64 m_checkedThroughUserId = 0;
    qint64 m_sessionsChecked = 0;
    qint64 m_mostSessionsCheckedInASlice = 0;
};
