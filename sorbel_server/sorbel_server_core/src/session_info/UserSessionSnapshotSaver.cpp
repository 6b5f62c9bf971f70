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
    int work = 0;
    // At least one step, however slow the steps: the save always moves on.
    while (isRunning() && work < m_sliceRowCount
        && (work == 0 || nowMillis() - startMillis < SliceBudgetInMillis)) {
        if (!runStep(&isPageRead))
            break;
        ++work;
    }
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

bool UserSessionSnapshotSaver::runStep(bool *isPageRead)
{
    if (m_phase == Phase::WalkingRows) {
        if (m_nextRowInHand < m_rowsInHand.size()) {
            handleRow(m_rowsInHand.at(m_nextRowInHand++));
            return true;
        }
        // One page per slice.
        if (*isPageRead)
            return false;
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
        return true;
    }
    checkSession(m_userSessionIdsToCheck.at(m_nextUserSessionIdToCheck++));
    if (m_nextUserSessionIdToCheck >= m_userSessionIdsToCheck.size())
        finish();
    return true;
}

void UserSessionSnapshotSaver::handleRow(const UserSessionSnapshotRow &row)
{
    const UserSessionSnapshot &stored = row.snapshot;
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    const UserSession *session
        = m_server->userSessionPool()->userSessionByUserSessionId(stored.userSessionId());
    // A session whose end is under way has had its row deleted already: it must not come back.
    if (session == nullptr || !UserSessionPreserver::isResumable(session)
        || m_server->userSessionPool()->isUserSessionEnding(session)) {
        snapshotEngine->deleteUserSessionSnapshotByUserSessionId(stored.userSessionId());
        ++m_rowsWritten;
        return;
    }
    m_metUserSessionIds.insert(stored.userSessionId());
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
    const UserSession *session = row.snapshot.isNull()
        ? nullptr
        : m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    // A live session's row in another form: its proper row is written in this step, so that
    // the COMMIT that deletes the stray row holds the proper one too. One met by the walk or
    // stored already (ahead of the walk, which brings it up to date, or in another stray form
    // that the walk replaces when it meets it) is not written again.
    if (session != nullptr && UserSessionPreserver::isResumable(session)
        && !m_server->userSessionPool()->isUserSessionEnding(session)
        && !m_metUserSessionIds.contains(userSessionId)
        && snapshotEngine->userSessionSnapshotByUserSessionId(userSessionId).isNull()) {
        // Not stored when its user has gone (the engine's rule).
        snapshotEngine->createOrUpdateUserSessionSnapshot(UserSessionPreserver::snapshotOf(session));
        m_metUserSessionIds.insert(userSessionId);
        ++m_rowsWritten;
    }
}

void UserSessionSnapshotSaver::beginCheckingSessions()
{
    m_phase = Phase::CheckingSessions;
    m_rowsInHand.clear();
    m_nextRowInHand = 0;
    // Ids, not pointers: a session may end before its turn comes.
    const QList<UserSession *> sessions = m_server->userSessionPool()->allUserSessions();
    m_userSessionIdsToCheck.clear();
    m_userSessionIdsToCheck.reserve(sessions.size());
    for (const UserSession *session : sessions)
        m_userSessionIdsToCheck.append(session->userSessionId());
    m_nextUserSessionIdToCheck = 0;
    if (m_userSessionIdsToCheck.isEmpty())
        finish();
}

void UserSessionSnapshotSaver::checkSession(const QByteArray &userSessionId)
{
    if (m_metUserSessionIds.contains(userSessionId))
        return;
    const UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    if (session == nullptr || !UserSessionPreserver::isResumable(session)
        || m_server->userSessionPool()->isUserSessionEnding(session))
        return;
    // Not stored when its user has gone (the engine's rule).
    m_server->engine()->userSessionSnapshotEngine()->createOrUpdateUserSessionSnapshot(
        UserSessionPreserver::snapshotOf(session));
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
    m_rowsInHand.clear();
    m_nextRowInHand = 0;
    // Their memory goes with them: a save holds it only while it runs.
    m_metUserSessionIds = QSet<QByteArray>();
    m_userSessionIdsToCheck = QList<QByteArray>();
    m_nextUserSessionIdToCheck = 0;
}
