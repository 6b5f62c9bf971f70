#include "session_info/UserSessionSnapshotSaver.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <limits>
#include <utility>

UserSessionSnapshotSaver::UserSessionSnapshotSaver(SorbelServer *server, UserSessionPreserver *preserver)
    : QObject(preserver)
    , m_server(server)
    , m_preserver(preserver)
{ }

void UserSessionSnapshotSaver::setSliceRowCount(int count)
{
    m_sliceRowCount = qMax(1, count);
}

void UserSessionSnapshotSaver::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void UserSessionSnapshotSaver::setSliceScheduler(SliceScheduler scheduler)
{
    m_sliceScheduler = std::move(scheduler);
}

qint64 UserSessionSnapshotSaver::nowMillis() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void UserSessionSnapshotSaver::start()
{
    if (isRunning())
        return;
    m_phase = Phase::WalkingRows;
    m_sliceCount = 0;
    m_rowsRead = 0;
    m_rowsWritten = 0;
    m_walkedRowId = std::numeric_limits<qint64>::min();
    m_rowsInHand.clear();
    m_nextRowInHand = 0;
    m_sessionsChecked = 0;
    m_mostSessionsCheckedInASlice = 0;
    ++m_saveNumber;
    runSlice();
}

void UserSessionSnapshotSaver::runSlice()
{
    if (!isRunning())
        return;
    // The rows of the sessions still to be restored must not be taken for rows without a
    // session: no save runs while the restore does.
    if (m_preserver->isRestoring()) {
        reset();
        return;
    }
    ++m_sliceCount;
    const qint64 startMillis = nowMillis();
    bool isPageRead = false;
    qsizetype work = 0;
    const qint64 sessionsCheckedBefore = m_sessionsChecked;
    // At least one step, however slow the steps: the save always moves on.
    while (isRunning() && work < m_sliceRowCount
        && (work == 0 || nowMillis() - startMillis < SliceBudgetInMillis)) {
        const qsizetype stepWork = runStep(&isPageRead);
        if (stepWork == 0)
            break;
        work += stepWork;
    }
    m_mostSessionsCheckedInASlice
        = qMax(m_mostSessionsCheckedInASlice, m_sessionsChecked - sessionsCheckedBefore);
    const bool isDone = !isRunning();
    emit sliceFinished(m_sliceCount);
    if (isDone) {
        emit finished();
        return;
    }
    if (m_sliceScheduler) {
        const QPointer<UserSessionSnapshotSaver> guarded(this);
        m_sliceScheduler([guarded] {
            if (!guarded.isNull())
                guarded->runSlice();
        });
        return;
    }
    // Behind what has come in meanwhile: sockets, timers, posted calls and the commit of this
    // slice's writes are served first.
    QMetaObject::invokeMethod(this, &UserSessionSnapshotSaver::runSlice, Qt::QueuedConnection);
}

qsizetype UserSessionSnapshotSaver::runStep(bool *isPageRead)
{
    if (m_phase == Phase::WalkingRows) {
        if (m_nextRowInHand < m_rowsInHand.size()) {
            handleRow(m_rowsInHand.at(m_nextRowInHand++));
            return 1;
        }
        // One page per slice.
        if (*isPageRead)
            return 0;
        *isPageRead = true;
        qint64 lastRowId = m_walkedRowId;
        QList<UserSessionSnapshotRow> strayRows;
        m_rowsInHand = m_server->engine()->userSessionSnapshotEngine()->readUserSessionSnapshotPage(
            m_walkedRowId, m_sliceRowCount, &lastRowId, &strayRows);
        m_nextRowInHand = 0;
        m_rowsRead += m_rowsInHand.size() + strayRows.size();
        // Rows that no session's id reaches (unreadable, or with the id stored in another form):
        // handled at once, while their row ids are surely still theirs.
        for (const UserSessionSnapshotRow &strayRow : strayRows)
            handleStrayRow(strayRow);
        if (lastRowId == m_walkedRowId)
            beginCheckingSessions();
        m_walkedRowId = lastRowId;
        return 1;
    }
    return qMax<qsizetype>(1, checkNextUser());
}

void UserSessionSnapshotSaver::handleRow(const UserSessionSnapshotRow &row)
{
    const UserSessionSnapshot &stored = row.snapshot;
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(stored.userSessionId());
    // A session whose end is under way has had its row deleted already: it must not come back.
    if (session == nullptr || !UserSessionPreserver::isResumable(session)
        || m_server->userSessionPool()->isUserSessionEnding(session)) {
        snapshotEngine->deleteUserSessionSnapshotByUserSessionId(stored.userSessionId());
        ++m_rowsWritten;
        return;
    }
    session->setSnapshotSaveNumber(m_saveNumber);
    // Written now if it differs: a stop need not write it unless it is used again.
    m_preserver->onUserSessionSaved(session);
    const UserSessionSnapshot current = UserSessionPreserver::snapshotOf(session);
    if (current == stored)
        return;
    ++m_rowsWritten;
    if (current.userId() == stored.userId() && current.properties() == stored.properties()) {
        snapshotEngine->updateUserSessionSnapshotLastAccess(
            current.userSessionId(), current.lastAccessedByClientUtcMillis());
        return;
    }
    snapshotEngine->createOrUpdateUserSessionSnapshot(current);
}

void UserSessionSnapshotSaver::handleStrayRow(const UserSessionSnapshotRow &row)
{
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    // By its row id, still its own on the turn its page was read; first, so that the row
    // written below, which may take that row id (when the stray row was the table's last), is
    // not deleted with it.
    snapshotEngine->deleteUserSessionSnapshotByRowId(row.rowId);
    ++m_rowsWritten;
    const QByteArray &userSessionId = row.snapshot.userSessionId();
    UserSession *session = row.snapshot.isNull()
        ? nullptr
        : m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    // A live session's row in another form: its proper row is written in this step, so that
    // the COMMIT that deletes the stray row holds the proper one too. One met by the walk or
    // stored already (ahead of the walk, which brings it up to date, or in another stray form
    // that the walk replaces when it meets it) is not written again.
    if (session != nullptr && UserSessionPreserver::isResumable(session)
        && !m_server->userSessionPool()->isUserSessionEnding(session)
        && session->snapshotSaveNumber() != m_saveNumber
        && snapshotEngine->userSessionSnapshotByUserSessionId(userSessionId).isNull()) {
        // Not stored when its user has gone (the engine's rule).
        snapshotEngine->createOrUpdateUserSessionSnapshot(UserSessionPreserver::snapshotOf(session));
        session->setSnapshotSaveNumber(m_saveNumber);
        ++m_rowsWritten;
    }
}

void UserSessionSnapshotSaver::beginCheckingSessions()
{
    m_phase = Phase::CheckingSessions;
    m_rowsInHand.clear();
    m_nextRowInHand = 0;
    m_checkedUsers = CheckedUsers::WithClientDeviceToken;
    m_checkedThroughUserId = std::numeric_limits<qint64>::min();
}

qsizetype UserSessionSnapshotSaver::checkNextUser()
{
    // The next user by id after the last one checked: users who come or go meanwhile are
    // checked or not as they stand when the check reaches their place.
    const UserSessionPool *pool = m_server->userSessionPool();
    const QList<qint64> next = m_checkedUsers == CheckedUsers::WithClientDeviceToken
        ? pool->userIdsWithClientDeviceTokenAfter(m_checkedThroughUserId, 1)
        : pool->userIdsWithWebUserSessionAfter(m_checkedThroughUserId, 1);
    if (next.isEmpty()) {
        if (m_checkedUsers == CheckedUsers::WithWebUserSession) {
            finish();
            return 0;
        }
        m_checkedUsers = CheckedUsers::WithWebUserSession;
        m_checkedThroughUserId = std::numeric_limits<qint64>::min();
        return 0;
    }
    m_checkedThroughUserId = next.first();
    // A user holds a bounded number of resumable sessions.
    const QList<UserSession *> sessions = pool->userSessionsByUserId(m_checkedThroughUserId);
    for (UserSession *session : sessions)
        checkSession(session);
    m_sessionsChecked += sessions.size();
    return sessions.size();
}

void UserSessionSnapshotSaver::checkSession(UserSession *session)
{
    if (session->snapshotSaveNumber() == m_saveNumber || !UserSessionPreserver::isResumable(session)
        || m_server->userSessionPool()->isUserSessionEnding(session))
        return;
    // Not stored when its user has gone (the engine's rule).
    m_server->engine()->userSessionSnapshotEngine()->createOrUpdateUserSessionSnapshot(
        UserSessionPreserver::snapshotOf(session));
    session->setSnapshotSaveNumber(m_saveNumber);
    m_preserver->onUserSessionSaved(session);
    ++m_rowsWritten;
}

void UserSessionSnapshotSaver::finish()
{
    reset();
    qDebug().noquote() << QStringLiteral(
        "UserSessionSnapshot-s saved: %1 rows read, %2 written in %3 slices.")
                              .arg(m_rowsRead)
                              .arg(m_rowsWritten)
                              .arg(m_sliceCount);
}

void UserSessionSnapshotSaver::reset()
{
    m_phase = Phase::Idle;
    // Its memory goes with it: a save holds a page only while it runs.
    m_rowsInHand = QList<UserSessionSnapshotRow>();
    m_nextRowInHand = 0;
}
