#pragma once

#include "UserSessionSnapshotRow.h"
#include "session/PendingUserSessionRestorer.h"
#include "session_info/SliceScheduler.h"
#include "session_info/UserSessionSnapshotSelection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class GreenTimer;
class SorbelServer;
class UserSession;
class UserSessionPool;
class UserSessionSnapshot;
class UserSessionSnapshotSaver;

// Lets resumable sessions (mobile ones with a device token, and Web ones) survive a restart of
// the server: each is stored as a snapshot row through the engine when it is created and when
// its push addressing changes, all rows are brought up to date periodically (which refreshes
// their last access and drops those of sessions that no longer exist; only what differs is
// written, in slices, see UserSessionSnapshotSaver), and a session's row is deleted
// when the session ends. On the first event-loop turn after the server has been built, the
// sessions of unexpired snapshots come back with their ids; a restored session expires at its
// last access plus the time-out of its client type, as it would have without the restart.
//
// When the server shuts down its sessions end without the pool's signals, so their rows stay;
// before they go, the server has the preserver write what the periodic save has not yet
// written (saveBeforeStop): the last access of each session used since its row was last
// written, and nothing for the others, however many there are.
//
// The restore walks the rows in pages in their storage order, one page per event-loop turn at
// most (and yields within a page after its time budget), so connections and requests are
// served between the slices and no turn reads more than a page. A user's sessions come back
// together once the walk has passed the user's last row; until then, of each bounded kind
// only the newest within the pool's bound are held, and the rows of the older ones (from
// before the bound existed) are deleted as they fall out. Meanwhile the session pool asks it
// for the sessions a lookup is about (by id, by user, by device): their user's sessions come
// back at once, from the user's rows read newest first (through the index on the user id and
// last access) only as far as needed: until each bounded kind holds its bound, or has met an
// expired row (a kind's time-out is the same for all its sessions, so every older one has
// expired too). So a lookup costs about the bounds, however many rows the user has; the rows it
// did not read are the older surplus, which the walk deletes in its slices when it meets them.
// A lookup by id hash finds the stored row through the hashes of all stored ids, which are read
// (the ids alone) once per restore when the first such lookup is prepared, in slices of their
// own, and kept until its end; the lookup waits for them (prepareLookupByIdHash).
// Each stored session comes back exactly once: a user whose sessions have come back is not
// restored again when the walk meets its rows; such a row stays if its session is live, and is
// otherwise deleted (or, of no bounded kind and unexpired, comes back then). The rows of
// sessions that do not come back (expired, of a user that has gone or is not active, trimmed)
// are deleted; the rows of the restored sessions stay as they are: they hold what the sessions
// were made from. At the end the table holds the rows of the restored sessions (and of those
// made since).
//
// Main thread only.
class UserSessionPreserver : public QObject, public PendingUserSessionRestorer
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultSaveAllIntervalInMillis = 60000;
    // Rows read per restore slice (one page), and the time after which a slice yields before
    // it has handled its page.
    static constexpr int DefaultRestoreSliceSnapshotCount = 500;
    static constexpr qint64 RestoreSliceBudgetInMillis = 20;
    // Rows counted per turn before the restore's first slice (the count sizes the tables that
    // will list the restored sessions).
    static constexpr int DefaultRestoreCountSliceRows = 20000;
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // A child of the server; follows the server's session pool, which must exist.
    explicit UserSessionPreserver(SorbelServer *server);
    ~UserSessionPreserver() override;

    // Restarts the periodic rewrite with the interval. Tests shorten it.
    void setSaveAllIntervalInMillis(qint64 intervalInMillis);
    qint64 saveAllIntervalInMillis() const;
    // The clock against which snapshots expire at the restore (the system clock unless set).
    // Set it before the first event-loop turn for it to apply to the restore.
    void setClock(Clock clock);

    // Mobile with a device token, or Web.
    static bool isResumable(const UserSession *session);
    // What the session's row holds now.
    static UserSessionSnapshot snapshotOf(const UserSession *session);
    // The periodic save, which runs in slices.
    UserSessionSnapshotSaver *saver() const { return m_saver; }
    // Last access plus the time-out of the snapshot's client type is earlier than the clock's
    // now; a client type without a time-out counts as expired (and is logged).
    bool isUserSessionSnapshotExpired(const UserSessionSnapshot &snapshot) const;

    // Rows per restore slice (at least 1): the page a slice reads, and as much work (rows taken,
    // sessions made) as a slice does. Tests make it small.
    void setRestoreSliceSnapshotCount(int count);
    // The work a slice does (at least 1), set apart from its page: a slice still reads no more
    // than one page, however much work it may do.
    void setRestoreSliceWorkLimit(int count);
    // Rows counted per turn (at least 1) before the first slice. Tests make it small.
    void setRestoreCountSliceRows(int rows);
    // The time after which a slice yields (RestoreSliceBudgetInMillis unless set).
    void setRestoreSliceBudgetInMillis(qint64 budgetInMillis);
    // How the restore's next slice is run (posted unless set). Tests hold the restore with it.
    void setRestoreSliceScheduler(SliceScheduler scheduler);
    // Between the start of the restore and its end.
    bool isRestoring() const { return m_isRestoring; }
    // The restore has run to its end.
    bool isRestoreFinished() const { return m_hasStartedRestore && !m_isRestoring; }
    // Turns that have counted stored rows so far.
    int restoreCountSliceCount() const { return m_restoreCountSliceCount; }
    // Slices the restore has run so far.
    int restoreSliceCount() const { return m_restoreSliceCount; }
    // How many users the restore's tables of users (those whose rows the walk has met, and
    // those whose sessions have come back) hold without growing.
    qsizetype restoreUserCapacity() const;
    // Rows the restore has read so far, by its walk and for lookups.
    qint64 restoreRowsRead() const { return m_restoreRowsRead; }
    // Slices that have read stored ids for lookups by id hash (see prepareLookupByIdHash).
    int idHashReadSliceCount() const { return m_idHashReadSliceCount; }

    // Writes the last access of each session used since its row was last written, at once
    // (the server calls it as it stops, before its sessions go). The number of rows written.
    qsizetype saveBeforeStop();
    // The saver has brought the session's row up to date.
    void onUserSessionSaved(const UserSession *session);

    // PendingUserSessionRestorer
    void restorePendingUserSessionsOfUser(qint64 userId) override;
    void restorePendingUserSessionById(const QByteArray &userSessionId) override;
    void restorePendingUserSessionByIdHash(const QByteArray &userSessionIdHash) override;
    void restoreAllPendingUserSessions() override;
    bool prepareLookupByIdHash(std::function<void()> ready) override;

signals:
    // A slice of the restore has ended (its number, counted from 1).
    void restoreSliceFinished(int sliceNumber);
    // Every stored session has been handled; the count of those that came back.
    void restoreFinished(int restoredCount);

public slots:
    void saveUserSessionSnapshot(UserSession *session);
    // Brings every row up to date, writing only what differs, in slices over later turns.
    // Skipped while the restore runs (the rows of the sessions still waiting must stay) and
    // while a save runs.
    void saveAllUserSessionSnapshots();
    // Starts the restore; its first slice runs at once. Once only.
    void restoreUserSessionsFromSnapshots();

private slots:
    // A session ended for a request or the bound: its row goes at once.
    void onUserSessionIsEnding(UserSession *session);
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void onUserSessionUsed(UserSession *session);
    void runRestoreSlice();
    // Counts a slice of the stored rows; once all are counted, sizes the pool's tables for them
    // and runs the restore's first slice.
    void runRestoreCountSlice();
    void runIdHashReadSlice();

private:
    // A user the walk has met, whose sessions have not come back yet.
    struct OpenUser
    {
        // The user's last row when it was met: once the walk has passed it, the user's rows
        // have all been read.
        qint64 lastRowId = 0;
        // Active when met: its sessions may come back; otherwise its rows are deleted.
        bool isRestorable = true;
        UserSessionSnapshotSelection selection;
    };

    enum class PageReading {
        Allowed,
        NotAllowed,
    };

    qint64 currentTimeUtcMillis() const;
    void scheduleRestoreSlice();
    // The sessions of the stored row's user come back, and the row's own session if it was
    // not among them and may come back.
    void restorePendingSnapshot(const UserSessionSnapshot &snapshot);
    // Reads the stored ids not read yet, at once, and keeps the row ids by the ids' hashes.
    void readIdHashes();
    // One page of the stored ids; false (the index complete and sorted) at the end of the table.
    bool readIdHashPage();
    // Sorts the entries read since the last sort into the index.
    void sortReadIdHashes();
    // One step of the restore: the sessions of a user whose rows have all been taken come
    // back, or a row in hand is taken, or (if allowed) the next page is read. The work done
    // (sessions made, or 1); 0 when there is nothing it may do.
    qsizetype runRestoreStep(PageReading pageReading);
    bool isRestoreDone() const;
    // Every row up to the row id has been taken: the users whose last row it passes close.
    void walkTo(qint64 rowId);
    // One row of the walk or of a lookup.
    void takeRow(const UserSessionSnapshotRow &row);
    OpenUser &meetUser(qint64 userId, qint64 rowId);
    // Brings back the user's kept sessions; its rows are not looked at again. The number of
    // sessions made.
    qsizetype closeUser(qint64 userId);
    // Reads the user's rows not taken yet, newest first as far as needed, and brings its
    // sessions back, once.
    void restorePendingUser(qint64 userId);
    // The user's rows after the row id, newest first, into the selection until each bounded
    // kind is settled. Of the rows read that do not come back it deletes those that fall out
    // of the selection and the expired one that settles a kind: about the bounds at most. The
    // older rows of a settled kind are left to the walk.
    void takeNewestRowsOfUser(qint64 userId, UserSessionSnapshotSelection &selection, qint64 afterRowId);
    // A row of a user whose sessions have come back or were dropped, not taken then.
    void takeRowOfClosedUser(const UserSessionSnapshot &snapshot);
    // Active: its sessions may come back. Logs why not.
    bool isAccountRestorable(qint64 userId) const;
    // False when the session ended during the restore (its row read while it lived).
    bool restoreSnapshot(const UserSessionSnapshot &snapshot);
    void deleteRow(const UserSessionSnapshot &snapshot);
    void finishRestore();

    SorbelServer *m_server = nullptr;
    // The server's; it may go first.
    QPointer<UserSessionPool> m_pool;
    GreenTimer *m_saveAllTimer = nullptr;
    UserSessionSnapshotSaver *m_saver = nullptr;
    // Empty: the system clock.
    Clock m_clock;

    bool m_hasStartedRestore = false;
    bool m_isRestoring = false;
    int m_restoreSliceSnapshotCount = DefaultRestoreSliceSnapshotCount;
    int m_restoreSliceWorkLimit = DefaultRestoreSliceSnapshotCount;
    qint64 m_restoreSliceBudgetInMillis = RestoreSliceBudgetInMillis;
    SliceScheduler m_restoreSliceScheduler;
    int m_restoreCountSliceRows = DefaultRestoreCountSliceRows;
    int m_restoreCountSliceCount = 0;
    // The rows up to this row id have been counted, m_storedCount of them.
    qint64 m_countedRowId = 0;
    qint64 m_storedCount = 0;
    int m_restoreSliceCount = 0;
    int m_restoredCount = 0;
    qint64 m_restoreRowsRead = 0;
    // The walk: every row up to this row id has been taken.
    qint64 m_walkedRowId = 0;
    // The page read and the next of its rows to take.
    QList<UserSessionSnapshotRow> m_rowsInHand;
    qsizetype m_nextRowInHand = 0;
    qint64 m_lastRowIdInHand = 0;
    bool m_isWalkAtEnd = false;
    std::unordered_map<qint64, OpenUser> m_openUsers;
    // Open users by their last row id, until the walk passes it.
    std::multimap<qint64, qint64> m_openUserIdsByLastRowId;
    // Open users whose rows have all been taken, in the order their sessions come back.
    std::deque<qint64> m_closableUserIds;
    // Users whose sessions have come back (or been dropped): their rows are not taken again.
    QSet<qint64> m_closedUserIds;
    // Of those, the users whose sessions were dropped: their rows go.
    QSet<qint64> m_droppedUserIds;
    // Sessions that ended while the restore ran: a row read before they ended (a page in hand)
    // does not bring them back. Bounded by the sessions that end meanwhile; cleared at the end.
    QSet<QByteArray> m_userSessionIdsEndedDuringRestore;
    // The row ids of the stored rows by the first 8 bytes of their ids' hashes, sorted once
    // complete; read for the first lookup by id hash (in slices, see prepareLookupByIdHash),
    // dropped at the end of the restore.
    std::vector<std::pair<quint64, qint64>> m_rowIdsByIdHashPrefix;
    bool m_hasReadIdHashes = false;
    // The ids of the rows up to this row id have been read into the index.
    qint64 m_idHashReadRowId = 0;
    bool m_isIdHashReadSliceScheduled = false;
    int m_idHashReadSliceCount = 0;
    // The first entries of the index, sorted; the rest were read since.
    qsizetype m_sortedIdHashCount = 0;
    // Called once the index is complete or the restore has ended.
    std::vector<std::function<void()>> m_idHashReadyCallbacks;
    // The session being made from its row: its row is not written again.
    QByteArray m_userSessionIdBeingRestored;
    // Resumable sessions used since their rows were last written; they leave when they end.
    QSet<const UserSession *> m_unsavedUserSessions;
};
