#include "session_info/UserSessionPreserver.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "UserStatus.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionSnapshotSaver.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// Rows per read of a lookup: the bounds of both kinds, so one read mostly settles a user.
constexpr int pendingUserLookupPageSize
    = UserSessionPool::MaxWebUserSessionsPerUser + UserSessionPool::MaxDeviceUserSessionsPerUser;

// Pages of stored ids (of the restore's page size) read per slice at most into the index of
// their hashes: reading an id costs a small share of reading a row.
constexpr int idHashReadPagesPerSlice = 64;

// What the index of the stored ids' hashes is keyed by.
quint64 idHashPrefix(const QByteArray &userSessionIdHash)
{
    return qFromBigEndian<quint64>(userSessionIdHash.constData());
}

} // namespace

UserSessionPreserver::UserSessionPreserver(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    m_saver = new UserSessionSnapshotSaver(server, this);
    m_saveAllTimer = new GreenTimer(this);
    m_saveAllTimer->setInterval(DefaultSaveAllIntervalInMillis);
    m_saveAllTimer->setSingleShot(false);
    connect(m_saveAllTimer, &GreenTimer::timeout, this, &UserSessionPreserver::saveAllUserSessionSnapshots);
    m_saveAllTimer->start();

    UserSessionPool *pool = server->userSessionPool();
    m_pool = pool;
    connect(pool, &UserSessionPool::userSessionCreated, this, &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionClientDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionVoIpDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userPushNotificationOptionsChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UserSessionPreserver::onUserSessionIsAboutToBeDestroyed);
    connect(pool, &UserSessionPool::userSessionIsEnding, this, &UserSessionPreserver::onUserSessionIsEnding);
    connect(pool, &UserSessionPool::userSessionUsed, this, &UserSessionPreserver::onUserSessionUsed);

    // Once the server has been built.
    QTimer::singleShot(0, this, &UserSessionPreserver::restoreUserSessionsFromSnapshots);
}

UserSessionPreserver::~UserSessionPreserver()
{
    // The server is being destroyed: only the guarded pool may be asked.
    if (!m_pool.isNull() && m_pool->pendingUserSessionRestorer() == this)
        m_pool->setPendingUserSessionRestorer(nullptr);
}

void UserSessionPreserver::setRestoreSliceSnapshotCount(int count)
{
    m_restoreSliceSnapshotCount = qMax(1, count);
    m_restoreSliceWorkLimit = m_restoreSliceSnapshotCount;
}

void UserSessionPreserver::setRestoreSliceWorkLimit(int count)
{
    m_restoreSliceWorkLimit = qMax(1, count);
}

void UserSessionPreserver::setRestoreCountSliceRows(int rows)
{
    m_restoreCountSliceRows = qMax(1, rows);
}

void UserSessionPreserver::setRestoreSliceBudgetInMillis(qint64 budgetInMillis)
{
    m_restoreSliceBudgetInMillis = qMax<qint64>(1, budgetInMillis);
}

void UserSessionPreserver::setRestoreSliceScheduler(SliceScheduler scheduler)
{
    m_restoreSliceScheduler = std::move(scheduler);
}

void UserSessionPreserver::setSaveAllIntervalInMillis(qint64 intervalInMillis)
{
    m_saveAllTimer->setInterval(qMax<qint64>(0, intervalInMillis));
    m_saveAllTimer->start();
}

qint64 UserSessionPreserver::saveAllIntervalInMillis() const
{
    return m_saveAllTimer->interval();
}

void UserSessionPreserver::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool UserSessionPreserver::isResumable(const UserSession *session)
{
    const ClientType &clientType = session->clientType();
    return (clientType.isMobile() && !session->clientDeviceToken().isEmpty())
        || clientType == ClientType::Web;
}

bool UserSessionPreserver::isUserSessionSnapshotExpired(const UserSessionSnapshot &snapshot) const
{
    const qint64 timeout
        = UserSession::expireTimeoutInMillis(snapshot.properties().clientType(), m_server->config());
    if (timeout == -1) {
        qCritical() << "Timeout is not defined, consider the UserSessionSnapshot expired";
        return true;
    }
    return snapshot.lastAccessedByClientUtcMillis() + timeout < currentTimeUtcMillis();
}

void UserSessionPreserver::saveUserSessionSnapshot(UserSession *session)
{
    // Its row holds what it was made from.
    if (!m_userSessionIdBeingRestored.isEmpty() && session->userSessionId() == m_userSessionIdBeingRestored)
        return;
    // Its row is gone for good: the end has been answered as durable.
    if (!m_pool.isNull() && m_pool->isUserSessionEnding(session))
        return;
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    if (isResumable(session)) {
        snapshotEngine->createOrUpdateUserSessionSnapshot(snapshotOf(session));
        m_unsavedUserSessions.remove(session);
        return;
    }
    // A mobile session that lost its device token is no longer resumable: the row it had must
    // not bring it back with the old token after a restart.
    if (session->clientType().isMobile())
        snapshotEngine->deleteUserSessionSnapshotByUserSessionId(session->userSessionId());
}

void UserSessionPreserver::saveAllUserSessionSnapshots()
{
    // It waits for the restore itself.
    m_saver->start();
}

void UserSessionPreserver::restoreUserSessionsFromSnapshots()
{
    if (m_hasStartedRestore)
        return;
    m_hasStartedRestore = true;
    m_walkedRowId = std::numeric_limits<qint64>::min();
    m_lastRowIdInHand = m_walkedRowId;
    m_idHashReadRowId = m_walkedRowId;
    m_isRestoring = true;
    m_countedRowId = m_walkedRowId;
    m_storedCount = 0;
    // A login meanwhile finds its stored session already.
    m_server->userSessionPool()->setPendingUserSessionRestorer(this);
    runRestoreCountSlice();
}

void UserSessionPreserver::runRestoreCountSlice()
{
    // A lookup meanwhile may have restored everything.
    if (!m_isRestoring)
        return;
    ++m_restoreCountSliceCount;
    const qint64 counted
        = m_server->engine()->userSessionSnapshotEngine()->userSessionSnapshotCountAfterRowId(
            m_countedRowId, m_restoreCountSliceRows, &m_countedRowId);
    m_storedCount += counted;
    if (counted == m_restoreCountSliceRows) {
        QMetaObject::invokeMethod(this, &UserSessionPreserver::runRestoreCountSlice, Qt::QueuedConnection);
        return;
    }
    // Room for every stored row's session and user: the tables that list them do not grow
    // (each copying all it holds, all of them after the same session) on the way.
    m_server->userSessionPool()->reserveUserSessions(m_storedCount);
    m_closedUserIds.reserve(m_storedCount);
    m_openUsers.reserve(size_t(m_storedCount));
    runRestoreSlice();
}

qsizetype UserSessionPreserver::restoreUserCapacity() const
{
    const auto openCapacity = qsizetype(float(m_openUsers.bucket_count()) * m_openUsers.max_load_factor());
    return qMin(openCapacity, m_closedUserIds.capacity());
}

void UserSessionPreserver::runRestoreSlice()
{
    if (!m_isRestoring)
        return;
    ++m_restoreSliceCount;
    QElapsedTimer elapsed;
    elapsed.start();
    // At most one page per slice, and about a page's worth of rows taken and sessions made.
    PageReading pageReading = PageReading::Allowed;
    qsizetype work = 0;
    while (
        m_isRestoring && work < m_restoreSliceWorkLimit && elapsed.elapsed() < m_restoreSliceBudgetInMillis) {
        const bool isPageRead = pageReading == PageReading::Allowed && m_closableUserIds.empty()
            && m_nextRowInHand >= m_rowsInHand.size();
        const qsizetype stepWork = runRestoreStep(pageReading);
        if (stepWork == 0)
            break;
        work += stepWork;
        if (isPageRead)
            pageReading = PageReading::NotAllowed;
    }
    // A lookup during the slice may have restored everything meanwhile.
    if (!m_isRestoring)
        return;
    emit restoreSliceFinished(m_restoreSliceCount);
    if (!m_isRestoring)
        return;
    if (isRestoreDone()) {
        finishRestore();
        return;
    }
    scheduleRestoreSlice();
}

void UserSessionPreserver::scheduleRestoreSlice()
{
    if (m_restoreSliceScheduler) {
        const QPointer<UserSessionPreserver> guarded(this);
        m_restoreSliceScheduler([guarded] {
            if (!guarded.isNull())
                guarded->runRestoreSlice();
        });
        return;
    }
    // Behind what has come in meanwhile: sockets, timers and posted calls are served first.
    QMetaObject::invokeMethod(this, &UserSessionPreserver::runRestoreSlice, Qt::QueuedConnection);
}

qsizetype UserSessionPreserver::runRestoreStep(PageReading pageReading)
{
    if (!m_closableUserIds.empty()) {
        const qint64 userId = m_closableUserIds.front();
        m_closableUserIds.pop_front();
        return qMax<qsizetype>(1, closeUser(userId));
    }
    if (m_nextRowInHand < m_rowsInHand.size()) {
        const UserSessionSnapshotRow row = m_rowsInHand.at(m_nextRowInHand++);
        takeRow(row);
        walkTo(row.rowId);
        return 1;
    }
    if (m_isWalkAtEnd || pageReading == PageReading::NotAllowed)
        return 0;
    // Rows of the page that gave no snapshot are passed as well; they stay for the first save.
    walkTo(m_lastRowIdInHand);
    const qint64 afterRowId = m_walkedRowId;
    qint64 lastRowId = afterRowId;
    m_rowsInHand = m_server->engine()->userSessionSnapshotEngine()->readUserSessionSnapshotPage(
        afterRowId, m_restoreSliceSnapshotCount, &lastRowId, nullptr);
    m_nextRowInHand = 0;
    m_lastRowIdInHand = lastRowId;
    m_restoreRowsRead += m_rowsInHand.size();
    if (lastRowId == afterRowId) {
        m_isWalkAtEnd = true;
        // Users whose last row went meanwhile: every row there is has been walked.
        for (const auto &[rowId, userId] : m_openUserIdsByLastRowId)
            m_closableUserIds.push_back(userId);
        m_openUserIdsByLastRowId.clear();
    }
    return 1;
}

bool UserSessionPreserver::isRestoreDone() const
{
    return m_isWalkAtEnd && m_closableUserIds.empty() && m_nextRowInHand >= m_rowsInHand.size();
}

void UserSessionPreserver::walkTo(qint64 rowId)
{
    m_walkedRowId = qMax(m_walkedRowId, rowId);
    while (!m_openUserIdsByLastRowId.empty() && m_openUserIdsByLastRowId.begin()->first <= m_walkedRowId) {
        m_closableUserIds.push_back(m_openUserIdsByLastRowId.begin()->second);
        m_openUserIdsByLastRowId.erase(m_openUserIdsByLastRowId.begin());
    }
}

void UserSessionPreserver::takeRow(const UserSessionSnapshotRow &row)
{
    const UserSessionSnapshot &snapshot = row.snapshot;
    const qint64 userId = snapshot.userId();
    // Its sessions are back, or were dropped.
    if (m_closedUserIds.contains(userId)) {
        takeRowOfClosedUser(snapshot);
        return;
    }
    auto found = m_openUsers.find(userId);
    OpenUser &user = found != m_openUsers.end() ? found->second : meetUser(userId, row.rowId);
    if (!user.isRestorable || isUserSessionSnapshotExpired(snapshot)) {
        deleteRow(snapshot);
        return;
    }
    // Made already (a session took its id): it stays as it is.
    if (m_server->userSessionPool()->hasUserSession(snapshot.userSessionId()))
        return;
    const UserSessionSnapshot fallen = user.selection.add(snapshot);
    if (!fallen.isNull())
        deleteRow(fallen);
}

UserSessionPreserver::OpenUser &UserSessionPreserver::meetUser(qint64 userId, qint64 rowId)
{
    OpenUser &user = m_openUsers[userId];
    // One step down the user id index. The user closes once the walk has passed its last row
    // (at the end of the walk when that row has gone meanwhile).
    user.lastRowId = qMax(
        rowId, m_server->engine()->userSessionSnapshotEngine()->lastUserSessionSnapshotRowIdOfUser(userId));
    if (user.lastRowId <= m_walkedRowId || m_isWalkAtEnd)
        m_closableUserIds.push_back(userId);
    else
        m_openUserIdsByLastRowId.emplace(user.lastRowId, userId);
    user.isRestorable = isAccountRestorable(userId);
    return user;
}

bool UserSessionPreserver::isAccountRestorable(qint64 userId) const
{
    // A session whose account has gone or been suspended meanwhile would let its device act
    // for an account that can no longer log in.
    // Not kept in the cache: the account is read again once a device of the user comes back.
    const User account = m_server->engine()->userEngine()->peekUserByUserId(userId);
    if (!account.isNull() && account.status() == UserStatus::Active)
        return true;
    qInfo().noquote() << QStringLiteral("UserSessionSnapshot of user %1 not restored: the user %2")
                             .arg(userId)
                             .arg(account.isNull() ? QStringLiteral("does not exist")
                                                   : QStringLiteral("is ") + account.status().name());
    return false;
}

qsizetype UserSessionPreserver::closeUser(qint64 userId)
{
    // Taken first: whatever the restore of these sessions sets off finds the user closed.
    auto found = m_openUsers.find(userId);
    m_closedUserIds.insert(userId);
    if (found == m_openUsers.end())
        return 0;
    OpenUser user = std::move(found->second);
    m_openUsers.erase(found);
    if (!user.isRestorable) {
        m_droppedUserIds.insert(userId);
        return 0;
    }
    for (const auto &[count, kindName, bound] :
        {std::tuple(user.selection.trimmedWebCount(), "Web", UserSessionPool::MaxWebUserSessionsPerUser),
            std::tuple(user.selection.trimmedDeviceCount(), "device",
                UserSessionPool::MaxDeviceUserSessionsPerUser)}) {
        if (count > 0) {
            qDebug().noquote() << QStringLiteral(
                "%1 %2 UserSessionSnapshot-s of user %3 not restored: a user "
                "holds at most %4 such sessions.")
                                      .arg(count)
                                      .arg(QLatin1String(kindName))
                                      .arg(userId)
                                      .arg(bound);
        }
    }
    qsizetype restored = 0;
    // Newest first: each comes back as the least recently used of its kind, behind those
    // before it and every session made or used since the start.
    const QList<UserSessionSnapshot> kept = user.selection.takeKept();
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        // Made meanwhile by what an earlier one set off: it stays as it is.
        if (!m_server->userSessionPool()->hasUserSession(it->userSessionId()) && restoreSnapshot(*it))
            ++restored;
    }
    return restored;
}

void UserSessionPreserver::restorePendingUserSessionsOfUser(qint64 userId)
{
    if (m_isRestoring)
        restorePendingUser(userId);
}

void UserSessionPreserver::restorePendingUserSessionById(const QByteArray &userSessionId)
{
    if (!m_isRestoring)
        return;
    // One step down the primary key; a session id not stored costs no more.
    const UserSessionSnapshot snapshot
        = m_server->engine()->userSessionSnapshotEngine()->userSessionSnapshotByUserSessionId(userSessionId);
    if (snapshot.isNull())
        return;
    ++m_restoreRowsRead;
    restorePendingSnapshot(snapshot);
}

void UserSessionPreserver::restorePendingUserSessionByIdHash(const QByteArray &userSessionIdHash)
{
    if (!m_isRestoring || userSessionIdHash.size() < qsizetype(sizeof(quint64)))
        return;
    if (!m_hasReadIdHashes)
        readIdHashes();
    const quint64 prefix = idHashPrefix(userSessionIdHash);
    const auto [first, last] = std::equal_range(m_rowIdsByIdHashPrefix.cbegin(),
        m_rowIdsByIdHashPrefix.cend(), std::pair(prefix, std::numeric_limits<qint64>::min()),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    // Copied: what a restore sets off may end the restore, which drops the index.
    const std::vector<std::pair<quint64, qint64>> candidates(first, last);
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    for (const auto &[candidatePrefix, rowId] : candidates) {
        if (!m_isRestoring)
            return;
        const UserSessionSnapshot snapshot = snapshotEngine->userSessionSnapshotByRowId(rowId);
        ++m_restoreRowsRead;
        // Deleted since (or its row id taken by a later row), or another hash that begins alike.
        if (snapshot.isNull()
            || UserSession::hashOfUserSessionId(snapshot.userSessionId()) != userSessionIdHash)
            continue;
        restorePendingSnapshot(snapshot);
        return;
    }
}

void UserSessionPreserver::restorePendingSnapshot(const UserSessionSnapshot &snapshot)
{
    restorePendingUser(snapshot.userId());
    // Not read when its user came back (one of no bounded kind), or older surplus. What the
    // restore set off may have ended the restore.
    if (m_isRestoring && !m_server->userSessionPool()->hasUserSession(snapshot.userSessionId()))
        takeRowOfClosedUser(snapshot);
}

bool UserSessionPreserver::prepareLookupByIdHash(std::function<void()> ready)
{
    if (!m_isRestoring || m_hasReadIdHashes)
        return true;
    m_idHashReadyCallbacks.push_back(std::move(ready));
    if (!m_isIdHashReadSliceScheduled) {
        m_isIdHashReadSliceScheduled = true;
        // Posted, not with the restore's slices: the lookup waits for this alone.
        QMetaObject::invokeMethod(this, &UserSessionPreserver::runIdHashReadSlice, Qt::QueuedConnection);
    }
    return false;
}

void UserSessionPreserver::runIdHashReadSlice()
{
    m_isIdHashReadSliceScheduled = false;
    if (!m_isRestoring || m_hasReadIdHashes)
        return;
    ++m_idHashReadSliceCount;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int page = 0; page < idHashReadPagesPerSlice && elapsed.elapsed() < m_restoreSliceBudgetInMillis;
         ++page) {
        if (!readIdHashPage())
            return;
    }
    sortReadIdHashes();
    m_isIdHashReadSliceScheduled = true;
    QMetaObject::invokeMethod(this, &UserSessionPreserver::runIdHashReadSlice, Qt::QueuedConnection);
}

void UserSessionPreserver::readIdHashes()
{
    while (readIdHashPage()) { }
}

bool UserSessionPreserver::readIdHashPage()
{
    // Once per restore, and only if a lookup by hash comes while it runs: the ids alone, in the
    // rows' order. A row written since (its row id past those read before) is of a session made
    // since, which the pool's own index by hash holds; one deleted since, or whose row id a later
    // row has taken, is told apart when a lookup reads it.
    const qint64 afterRowId = m_idHashReadRowId;
    m_server->engine()->userSessionSnapshotEngine()->visitUserSessionIdPage(afterRowId,
        m_restoreSliceSnapshotCount, &m_idHashReadRowId,
        [this](qint64 rowId, const QByteArray &userSessionId) {
            ++m_restoreRowsRead;
            m_rowIdsByIdHashPrefix.emplace_back(
                idHashPrefix(UserSession::hashOfUserSessionId(userSessionId)), rowId);
        });
    if (m_idHashReadRowId != afterRowId)
        return true;
    sortReadIdHashes();
    m_hasReadIdHashes = true;
    for (const std::function<void()> &ready : std::exchange(m_idHashReadyCallbacks, {}))
        ready();
    return false;
}

void UserSessionPreserver::sortReadIdHashes()
{
    // What a slice added, merged into what was sorted before: no turn sorts them all.
    const auto firstUnsorted = m_rowIdsByIdHashPrefix.begin() + m_sortedIdHashCount;
    std::sort(firstUnsorted, m_rowIdsByIdHashPrefix.end());
    std::inplace_merge(m_rowIdsByIdHashPrefix.begin(), firstUnsorted, m_rowIdsByIdHashPrefix.end());
    m_sortedIdHashCount = qsizetype(m_rowIdsByIdHashPrefix.size());
}

void UserSessionPreserver::restoreAllPendingUserSessions()
{
    // A listing of the whole pool: the rest of the restore at once.
    while (m_isRestoring && runRestoreStep(PageReading::Allowed) > 0) { }
    finishRestore();
}

void UserSessionPreserver::restorePendingUser(qint64 userId)
{
    if (m_closedUserIds.contains(userId))
        return;
    // An open user's rows up to the walk's have been taken; a user not met has none there but
    // rows written since by its new sessions, which are skipped.
    auto found = m_openUsers.find(userId);
    const bool isOpen = found != m_openUsers.end();
    // Not registered with the walk: it closes now.
    OpenUser &user = isOpen ? found->second : m_openUsers[userId];
    if (!isOpen)
        user.isRestorable = isAccountRestorable(userId);
    // The rows of a user that is not restored are not read here: the walk deletes them.
    if (user.isRestorable) {
        takeNewestRowsOfUser(
            userId, user.selection, isOpen ? m_walkedRowId : std::numeric_limits<qint64>::min());
    }
    closeUser(userId);
}

void UserSessionPreserver::takeNewestRowsOfUser(
    qint64 userId, UserSessionSnapshotSelection &selection, qint64 afterRowId)
{
    // A bounded kind is settled once it has read its bound of unexpired rows (an older row of
    // the kind falls out), or an expired row (every older one of the kind has expired too).
    struct KindProgress
    {
        int bound = 0;
        int unexpiredCount = 0;
        bool isSettled = false;
    };
    KindProgress web {UserSessionPool::MaxWebUserSessionsPerUser, 0, false};
    KindProgress device {UserSessionPool::MaxDeviceUserSessionsPerUser, 0, false};
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    UserSessionSnapshotNewestFirstPosition position;
    while (!(web.isSettled && device.isSettled) && !position.isAtEnd) {
        const QList<UserSessionSnapshotRow> rows = snapshotEngine->readNewestUserSessionSnapshotsOfUser(
            userId, afterRowId, pendingUserLookupPageSize, &position);
        m_restoreRowsRead += rows.size();
        for (const UserSessionSnapshotRow &row : rows) {
            const UserSessionSnapshot &snapshot = row.snapshot;
            // Made already (a session took its id): it stays as it is.
            if (m_server->userSessionPool()->hasUserSession(snapshot.userSessionId()))
                continue;
            const UserSessionSnapshotProperties &properties = snapshot.properties();
            KindProgress *kind = nullptr;
            switch (
                UserSessionPool::userSessionKindOf(properties.clientType(), properties.clientDeviceToken())) {
            case UserSessionPool::UserSessionKind::Web:
                kind = &web;
                break;
            case UserSessionPool::UserSessionKind::Device:
                kind = &device;
                break;
            case UserSessionPool::UserSessionKind::Other:
                break;
            }
            // Older surplus of a settled kind, after the walk's rows: the walk deletes it.
            if (kind != nullptr && kind->isSettled)
                continue;
            if (isUserSessionSnapshotExpired(snapshot)) {
                if (kind != nullptr)
                    kind->isSettled = true;
                deleteRow(snapshot);
                continue;
            }
            const UserSessionSnapshot fallen = selection.add(snapshot);
            if (!fallen.isNull())
                deleteRow(fallen);
            if (kind != nullptr && ++kind->unexpiredCount >= kind->bound)
                kind->isSettled = true;
        }
    }
}

void UserSessionPreserver::takeRowOfClosedUser(const UserSessionSnapshot &snapshot)
{
    // A live session's row: one that came back, or was made since.
    if (m_server->userSessionPool()->hasUserSession(snapshot.userSessionId()))
        return;
    const UserSessionSnapshotProperties &properties = snapshot.properties();
    const bool isOfBoundedKind
        = UserSessionPool::userSessionKindOf(properties.clientType(), properties.clientDeviceToken())
        != UserSessionPool::UserSessionKind::Other;
    // A session of no bounded kind is not weighed against others, so the lookup that brought
    // the user back may not have read it: it comes back now, if its row is still there (a row
    // in hand may be of a session that came back and has ended since).
    if (!isOfBoundedKind && !m_droppedUserIds.contains(snapshot.userId())
        && !isUserSessionSnapshotExpired(snapshot)) {
        const UserSessionSnapshot stored
            = m_server->engine()->userSessionSnapshotEngine()->userSessionSnapshotByUserSessionId(
                snapshot.userSessionId());
        if (!stored.isNull() && restoreSnapshot(stored))
            return;
    }
    // Older than the kept ones of its kind, expired, of a user that is not restored, or gone.
    deleteRow(snapshot);
}

bool UserSessionPreserver::restoreSnapshot(const UserSessionSnapshot &snapshot)
{
    // Its row was read while it lived and it has ended since (logged out, expired, evicted):
    // it does not come back.
    if (m_userSessionIdsEndedDuringRestore.contains(snapshot.userSessionId()))
        return false;
    // The system clock: with it, a restored expirer counts from exactly the last access.
    const qint64 systemNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = m_clock ? m_clock() : systemNow;
    const UserSessionSnapshotProperties &properties = snapshot.properties();
    const QByteArray outerBeingRestored
        = std::exchange(m_userSessionIdBeingRestored, snapshot.userSessionId());
    UserSession *session
        = m_server->userSessionPool()->restoreUserSession(snapshot.userId(), snapshot.userSessionId(),
            properties.clientType(), properties.clientDeviceToken(), properties.voIpDeviceToken(),
            properties.pushNotificationEncryptionKey(), properties.isClientSignedByProductionCertificate());
    if (session == nullptr) {
        m_userSessionIdBeingRestored = outerBeingRestored;
        // Sessions made or used since the start fill its kind: each of them outranks it.
        qDebug().noquote() << QStringLiteral("UserSessionSnapshot of user %1 not restored: the user's %2 "
                                             "client UserSession-s used since the start fill the bound.")
                                  .arg(snapshot.userId())
                                  .arg(properties.clientType().name());
        deleteRow(snapshot);
        return false;
    }
    // The time-out counts from the last access before the restart, not from now: a server
    // restarted more often than the time-out still ends idle sessions. The elapsed time is
    // measured by this preserver's clock and carried over to the expirer's.
    const qint64 elapsed = qMax<qint64>(0, now - snapshot.lastAccessedByClientUtcMillis());
    session->userSessionExpirer()->startFrom(systemNow - elapsed);
    session->setUserPushNotificationOptions(properties.userPushNotificationOptions());
    m_userSessionIdBeingRestored = outerBeingRestored;
    ++m_restoredCount;
    return true;
}

void UserSessionPreserver::deleteRow(const UserSessionSnapshot &snapshot)
{
    m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId(
        snapshot.userSessionId());
}

void UserSessionPreserver::finishRestore()
{
    // Whatever is still held comes back first (what that sets off may finish the restore).
    while (m_isRestoring && runRestoreStep(PageReading::Allowed) > 0) { }
    if (!m_isRestoring)
        return;
    m_isRestoring = false;
    if (!m_pool.isNull() && m_pool->pendingUserSessionRestorer() == this)
        m_pool->setPendingUserSessionRestorer(nullptr);
    m_rowsInHand.clear();
    m_nextRowInHand = 0;
    m_openUsers = decltype(m_openUsers)();
    m_openUserIdsByLastRowId.clear();
    m_closableUserIds.clear();
    m_closedUserIds.clear();
    m_droppedUserIds.clear();
    m_userSessionIdsEndedDuringRestore.clear();
    m_rowIdsByIdHashPrefix = decltype(m_rowIdsByIdHashPrefix)();
    m_sortedIdHashCount = 0;
    // Every stored session that comes back is in the pool now.
    for (const std::function<void()> &ready : std::exchange(m_idHashReadyCallbacks, {}))
        ready();
    if (m_restoredCount > 0)
        qDebug().noquote() << m_restoredCount << "UserSession-s restored from UserSessionSnapshot-s.";
    emit restoreFinished(m_restoredCount);
}

qsizetype UserSessionPreserver::saveBeforeStop()
{
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    const QSet<const UserSession *> unsaved = std::exchange(m_unsavedUserSessions, {});
    // The rest of the row was written when it changed.
    for (const UserSession *session : unsaved) {
        snapshotEngine->updateUserSessionSnapshotLastAccess(
            session->userSessionId(), session->userSessionExpirer()->lastActivityUtcMillis());
    }
    if (!unsaved.isEmpty())
        qDebug().noquote() << unsaved.size() << "UserSessionSnapshot-s brought up to date at stop.";
    return unsaved.size();
}

void UserSessionPreserver::onUserSessionSaved(const UserSession *session)
{
    m_unsavedUserSessions.remove(session);
}

void UserSessionPreserver::onUserSessionUsed(UserSession *session)
{
    if (isResumable(session) && (m_pool.isNull() || !m_pool->isUserSessionEnding(session)))
        m_unsavedUserSessions.insert(session);
}

void UserSessionPreserver::onUserSessionIsEnding(UserSession *session)
{
    m_unsavedUserSessions.remove(session);
    if (m_isRestoring)
        m_userSessionIdsEndedDuringRestore.insert(session->userSessionId());
    // Deleted here, in the transaction whose COMMIT releases the answer to the end.
    if (isResumable(session)) {
        m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId(
            session->userSessionId());
    }
}

void UserSessionPreserver::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    m_unsavedUserSessions.remove(session);
    if (m_isRestoring)
        m_userSessionIdsEndedDuringRestore.insert(session->userSessionId());
    m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId(
        session->userSessionId());
}

qint64 UserSessionPreserver::currentTimeUtcMillis() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

UserSessionSnapshot UserSessionPreserver::snapshotOf(const UserSession *session)
{
    const UserSessionSnapshotProperties properties(session->clientType(), session->clientDeviceToken(),
        session->voIpDeviceToken(), session->pushNotificationEncryptionKey(),
        session->isClientSignedByProductionCertificate(), session->userPushNotificationOptions());
    return UserSessionSnapshot(session->userSessionId(), session->userId(), properties,
        session->userSessionExpirer()->lastActivityUtcMillis());
}
