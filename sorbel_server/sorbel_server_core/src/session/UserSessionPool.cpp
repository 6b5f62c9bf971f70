/*
 * Lists the sessions of all users in several indexes that have to agree: by id, by id hash, by
 * user with sub-indexes for token, kind, connection and intercom, and one Registration per
 * session. New and restored sessions both enter through makeUserSession and registerUserSession. A
 * session leaves in two steps: endUserSession or an eviction marks it as ending, and
 * onUserSessionIsAboutToBeDestroyed unlists it when it really goes; a session deleted directly
 * takes just the second step. Many lookups first let m_pendingRestorer bring back stored sessions,
 * so even a const lookup can add sessions to the indexes.
 */
#include "session/UserSessionPool.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationEngine.h"
#include "session/PendingUserSessionRestorer.h"
#include "session/UserSession.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>

UserSessionPool::UserSessionPool(SorbelServer *server)
    : QObject(server)
    , m_server(server)
    , m_udpCryptKeyRenewalIntervalInMillis(UserSession::DefaultUdpCryptKeyRenewalIntervalInMillis)
{
    // The pool learns of connections through these two signals alone: one binds a connection to
    // its session, the other notices when a session loses its last one. Without a connection pool
    // neither happens, and construction goes on after the log line.
    if (TcpConnectionPool *connectionPool = server->tcpConnectionPool()) {
        connect(connectionPool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, this,
            &UserSessionPool::onConnectionIsAboutToBeDestroyed);
        connect(connectionPool, &TcpConnectionPool::userSessionIdSet, this,
            &UserSessionPool::onConnectionUserSessionIdSet);
    } else {
        qCritical() << "UserSessionPool created without a TcpConnectionPool.";
    }
}

// setEndsWithServer also clears the session's m_pool. The child sessions are deleted by the
// QObject base destructor, after the members of this class are gone, so a session that still
// called the pool then would reach destroyed tables.
UserSessionPool::~UserSessionPool()
{
    // The sessions go with the children, after every connection to this pool is cut: the pool
    // announces nothing while it is being destroyed, and each session still closes its
    // connections through the live connection pool. Their rows stay as they are; one line
    // tells of them all.
    for (UserSession *session : std::as_const(m_sessionsById))
        session->setEndsWithServer();
    if (!m_sessionsById.isEmpty())
        qDebug().noquote() << m_sessionsById.size() << "UserSession-s end with the server.";
}

// The kind decides which bound applies to a session. Web sessions and mobile sessions with a
// device token, which can outlive their connections, are bounded per user; the rest are not. A
// mobile session without a token is Other and becomes Device once a token is set.
UserSessionPool::UserSessionKind UserSessionPool::userSessionKindOf(
    const ClientType &clientType, const QString &clientDeviceToken)
{
    if (clientType == ClientType::Web)
        return UserSessionKind::Web;
    if (clientType.isMobile() && !clientDeviceToken.isEmpty())
        return UserSessionKind::Device;
    return UserSessionKind::Other;
}

UserSession *UserSessionPool::createUserSession(qint64 userId, const QByteArray &userSessionId,
    const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
    const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate)
{
    // The user's stored sessions come back before a session of a bounded kind, so that they
    // count as used before it and none of them can later push it out of the bound. A session of
    // no bounded kind is never pushed out: it does not wait for them.
    if (m_pendingRestorer != nullptr
        && userSessionKindOf(clientType, clientDeviceToken) != UserSessionKind::Other)
        m_pendingRestorer->restorePendingUserSessionsOfUser(userId);
    return makeUserSession(UserSessionEntry::MostRecentlyUsed, userId, userSessionId, clientType,
        clientDeviceToken, voIpDeviceToken, pushNotificationEncryptionKey,
        isClientSignedByProductionCertificate);
}

UserSession *UserSessionPool::restoreUserSession(qint64 userId, const QByteArray &userSessionId,
    const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
    const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate)
{
    // m_sessionVisits counts the lookups and session visits the pool makes; it has no influence on
    // any result.
    ++m_sessionVisits;
    const auto found = m_sessionsByUserId.find(userId);
    if (found != m_sessionsByUserId.end()) {
        const BoundedLruTable<UserSession *, char> *table
            = kindTable(found->second, userSessionKindOf(clientType, clientDeviceToken));
        // Asked before the session is built, so that a full table costs nothing and the caller
        // gets nullptr. Stored sessions never displace listed ones. Kind Other has no table and is
        // not limited here.
        if (table != nullptr && table->isFull())
            return nullptr;
    }
    return makeUserSession(UserSessionEntry::LeastRecentlyUsed, userId, userSessionId, clientType,
        clientDeviceToken, voIpDeviceToken, pushNotificationEncryptionKey,
        isClientSignedByProductionCertificate);
}

// The common path of new and restored sessions. The entry value decides whether key renewals start
// now and at which end of its kind's table the session is listed.
UserSession *UserSessionPool::makeUserSession(UserSessionEntry entry, qint64 userId,
    const QByteArray &userSessionId, const ClientType &clientType, const QString &clientDeviceToken,
    const QString &voIpDeviceToken, const QByteArray &pushNotificationEncryptionKey,
    bool isClientSignedByProductionCertificate)
{
    auto *session = new UserSession(userId, userSessionId, clientType, clientDeviceToken, voIpDeviceToken,
        pushNotificationEncryptionKey, isClientSignedByProductionCertificate, m_server, this);
    session->setUdpCryptKeyRenewalIntervalInMillis(m_udpCryptKeyRenewalIntervalInMillis);
    // A restored session has no connection yet: its UDP key comes once one binds to it, and
    // the restore logs the sessions it brought back together.
    if (entry == UserSessionEntry::MostRecentlyUsed) {
        // The first key comes on the next turn. By then registerUserSession has set the session's
        // m_pool, so the pool hears of that key.
        session->startUdpCryptKeyRenewals();
        qDebug().noquote() << QStringLiteral("UserSession created (userId: %1)").arg(userId);
    }
    registerUserSession(session, entry);
    // Sent after the session is in the indexes, so listeners can look it up. If it displaced
    // another session, userSessionIsEnding for that one has already gone out.
    emit userSessionCreated(session);
    return session;
}

UserSession *UserSessionPool::userSessionByUserSessionId(const QByteArray &userSessionId) const
{
    return findUserSession(
        m_sessionsById, userSessionId, &PendingUserSessionRestorer::restorePendingUserSessionById);
}

UserSession *UserSessionPool::userSessionByUserSessionIdHash(const QByteArray &userSessionIdHash) const
{
    return findUserSession(m_sessionsByIdHash, userSessionIdHash,
        &PendingUserSessionRestorer::restorePendingUserSessionByIdHash);
}

// Answers through the callback instead of making the caller wait for the restore. The callback may
// run before this method returns or on a later turn, so callers must cope with both. If the
// context is destroyed in the meantime, the callback is not called.
void UserSessionPool::userSessionByUserSessionIdHashWhenReady(
    const QByteArray &userSessionIdHash, QObject *context, std::function<void(UserSession *)> found) const
{
    // A listed hash needs no preparation, and without a restorer there is nothing to wait for:
    // both go straight to the direct answer at the end.
    if (m_pendingRestorer != nullptr && !m_sessionsByIdHash.contains(userSessionIdHash)) {
        const QPointer<const UserSessionPool> pool(this);
        const QPointer<QObject> guardedContext(context);
        // The lambda holds copies of the hash and the callback, because it can outlive the
        // caller's arguments, and guarded pointers to the pool and the context, because either may
        // be gone by then.
        const bool isReady
            = m_pendingRestorer->prepareLookupByIdHash([pool, guardedContext, userSessionIdHash, found] {
                  if (guardedContext.isNull())
                      return;
                  // On a turn of its own: this may be called from within the restore's work.
                  QMetaObject::invokeMethod(
                      guardedContext.data(),
                      [pool, userSessionIdHash, found] {
                          // The lookup is made anew on that turn, so the callback gets the session
                          // as listed at that moment, or nullptr if there is none.
                          if (!pool.isNull())
                              found(pool->userSessionByUserSessionIdHash(userSessionIdHash));
                      },
                      Qt::QueuedConnection);
              });
        if (!isReady)
            return;
    }
    found(userSessionByUserSessionIdHash(userSessionIdHash));
}

// Looks in the index first and calls the restorer only on a miss. Both public lookups share this
// and differ in the index and in the restorer method they pass, which must restore by the same
// key.
UserSession *UserSessionPool::findUserSession(
    const QHash<QByteArray, UserSession *> &index, const QByteArray &key, RestorePending restorePending) const
{
    ++m_sessionVisits;
    if (UserSession *session = index.value(key, nullptr))
        return session;
    if (m_pendingRestorer == nullptr)
        return nullptr;
    (m_pendingRestorer->*restorePending)(key);
    // The index is a reference to the pool's own hash, so this second look sees a session that the
    // restore has just registered.
    return index.value(key, nullptr);
}

UserSession *UserSessionPool::userSessionByDevice(
    qint64 userId, const ClientType &clientType, const QString &clientDeviceToken) const
{
    // Sessions without a token are not in the token index, so an empty token matches none;
    // returning here also avoids a needless restore.
    if (clientDeviceToken.isEmpty())
        return nullptr;
    if (m_pendingRestorer != nullptr)
        m_pendingRestorer->restorePendingUserSessionsOfUser(userId);
    const UserSessionsOfUser *user = userSessionsOfUser(userId);
    if (user == nullptr)
        return nullptr;
    // The most recently listed first; a token names one device, so this is one session but
    // for the moment in which a session takes over the token of another.
    UserSession *found = nullptr;
    // The visitor returns true to stop at the first match and false to go on. The client type has
    // to be compared because the index is keyed by the token alone.
    user->sessionsByClientDeviceToken.visit(clientDeviceToken, [&](UserSession *session) {
        ++m_sessionVisits;
        if (session->clientType() != clientType)
            return false;
        found = session;
        return true;
    });
    return found;
}

QList<UserSession *> UserSessionPool::userSessionsByClientDeviceToken(
    qint64 userId, const QString &clientDeviceToken) const
{
    QList<UserSession *> result;
    if (clientDeviceToken.isEmpty())
        return result;
    if (m_pendingRestorer != nullptr)
        m_pendingRestorer->restorePendingUserSessionsOfUser(userId);
    if (const UserSessionsOfUser *user = userSessionsOfUser(userId)) {
        user->sessionsByClientDeviceToken.visit(clientDeviceToken, [&result](UserSession *session) {
            result.append(session);
            return false;
        });
        // The extra one counts the index lookup itself, so a token without sessions still counts
        // as one visit.
        m_sessionVisits += result.size() + 1;
    }
    return result;
}

// Restores everything pending before it reads the table, so the list is complete; with many stored
// sessions this is a costly call.
QList<UserSession *> UserSessionPool::allUserSessions() const
{
    if (m_pendingRestorer != nullptr)
        m_pendingRestorer->restoreAllPendingUserSessions();
    m_sessionVisits += m_sessionsById.size();
    return m_sessionsById.values();
}

QList<UserSession *> UserSessionPool::userSessionsByClientType(const ClientType &clientType) const
{
    if (m_pendingRestorer != nullptr)
        m_pendingRestorer->restoreAllPendingUserSessions();
    QList<UserSession *> result;
    for (UserSession *session : m_sessionsById) {
        ++m_sessionVisits;
        if (session->clientType() == clientType)
            result.append(session);
    }
    return result;
}

// Restores this user's pending sessions alone. The result is a list of its own, so the caller can
// go through it while the pool's tables change, but the pointers in it last no longer than their
// sessions.
QList<UserSession *> UserSessionPool::userSessionsByUserId(qint64 userId) const
{
    if (m_pendingRestorer != nullptr)
        m_pendingRestorer->restorePendingUserSessionsOfUser(userId);
    const UserSessionsOfUser *user = userSessionsOfUser(userId);
    if (user == nullptr)
        return {};
    m_sessionVisits += user->sessions.size();
    return user->sessions.values();
}

// Counts the sessions listed at the moment and restores nothing, so it can be lower than the size
// of the list userSessionsByUserId would return.
qsizetype UserSessionPool::userSessionCountOfUser(qint64 userId) const
{
    const UserSessionsOfUser *user = userSessionsOfUser(userId);
    return user == nullptr ? 0 : user->sessions.size();
}

// Reads the counter and restores nothing: a Web session still pending does not count here.
bool UserSessionPool::hasWebUserSession(qint64 userId) const
{
    const UserSessionsOfUser *user = userSessionsOfUser(userId);
    return user != nullptr && user->webSessionCount > 0;
}

// A user id given twice puts that user's sessions in the result twice; userSessionsByRoomIds, in
// contrast, lists each session once.
QList<UserSession *> UserSessionPool::userSessionsByUserIds(const QList<qint64> &userIds) const
{
    QList<UserSession *> result;
    for (const qint64 userId : userIds)
        result.append(userSessionsByUserId(userId));
    return result;
}

QList<UserSession *> UserSessionPool::userSessionsByRoomIds(const QList<qint64> &roomIds) const
{
    QList<UserSession *> result;
    QSet<UserSession *> listed;
    UserEngine *userEngine = m_server->engine()->userEngine();
    for (const qint64 roomId : roomIds) {
        for (const qint64 userId : userEngine->userIdsByRoomId(roomId)) {
            for (UserSession *session : userSessionsByUserId(userId)) {
                // A user who belongs to two of the rooms is met twice. The set keeps the sessions
                // unique, while the list keeps the order in which they were first met.
                if (!listed.contains(session)) {
                    listed.insert(session);
                    result.append(session);
                }
            }
        }
    }
    return result;
}

QList<UserSession *> UserSessionPool::userSessionsWithIntercom() const
{
    QList<UserSession *> result;
    for (const qint64 userId : m_userIdsWithIntercom)
        forEachUserSessionWithIntercomOfUser(
            userId, [&result](UserSession *session) { result.append(session); });
    return result;
}

QList<UserSession *> UserSessionPool::userSessionsWithIntercomByRoomIds(const QList<qint64> &roomIds) const
{
    QList<UserSession *> result;
    // With no intercom in use, the answer is found without asking the engine about any room.
    if (m_userIdsWithIntercom.empty())
        return result;
    QSet<UserSession *> listed;
    UserToRoomRelationEngine *relations = m_server->engine()->userToRoomRelationEngine();
    // The user's sessions with a summary, in the order userSessionsByUserId lists them.
    const auto appendUser = [&](qint64 userId) {
        const UserSessionsOfUser *user = userSessionsOfUser(userId);
        if (user == nullptr || user->sessionsWithIntercom.isEmpty())
            return;
        user->sessions.forEach([&](UserSession *session) {
            ++m_sessionVisits;
            // Walks the user's full session list and filters it, instead of walking
            // sessionsWithIntercom, to keep the listing order. The second test drops sessions
            // already added through an earlier room.
            if (user->sessionsWithIntercom.contains(session) && !listed.contains(session)) {
                listed.insert(session);
                result.append(session);
            }
        });
    };
    for (const qint64 roomId : roomIds) {
        // Takes the smaller side of the match. With 500 intercom users, a room of 20 members is
        // served by going through the 20 members; for a room of 8000 the 500 intercom users are
        // gone through instead, each with one membership lookup.
        if (relations->memberCountByRoomId(roomId) <= qsizetype(m_userIdsWithIntercom.size())) {
            for (const qint64 userId : relations->userIdsByRoomId(roomId))
                appendUser(userId);
            continue;
        }
        for (const qint64 userId : m_userIdsWithIntercom) {
            if (!relations->userToRoomRelationByUserIdAndRoomId(userId, roomId).isNull())
                appendUser(userId);
        }
    }
    return result;
}

// Moves the session to the recently used end of its kind's table, so that others are displaced
// before it. A session that is unlisted or already ending is ignored: its table has let it go, and
// no userSessionUsed is sent for it.
void UserSessionPool::useUserSession(UserSession *session)
{
    const auto found = m_registrations.constFind(session);
    if (found == m_registrations.cend() || found->isEnding)
        return;
    ++m_sessionVisits;
    if (BoundedLruTable<UserSession *, char> *table
        = kindTable(obtainUserSessionsOfUser(session->userId()), found->kind))
        table->use(session);
    emit userSessionUsed(session);
}

// True from the eviction or endUserSession until the session is destroyed. During that time it is
// still found by id, hash and user, but no longer by device token. An unlisted session gives
// false.
bool UserSessionPool::isUserSessionEnding(const UserSession *session) const
{
    const auto found = m_registrations.constFind(session);
    return found != m_registrations.cend() && found->isEnding;
}

void UserSessionPool::reserveUserSessions(qsizetype count)
{
    if (count <= 0)
        return;
    // The hashes take a total and not an increment: with 300 sessions listed and 1000 to come,
    // room is made for 1300, so that a bulk restore need not rehash on the way.
    const qsizetype capacity = m_sessionsById.size() + count;
    m_sessionsById.reserve(capacity);
    m_sessionsByIdHash.reserve(capacity);
    m_registrations.reserve(capacity);
    // A user's sessions share one entry: as many as the sessions at most.
    m_sessionsByUserId.reserve(m_sessionsByUserId.size() + size_t(count));
}

qsizetype UserSessionPool::userSessionCapacity() const
{
    const auto byUserCapacity
        = qsizetype(float(m_sessionsByUserId.bucket_count()) * m_sessionsByUserId.max_load_factor());
    // The table with the least room decides, since it would be the first to grow. For the user
    // table the room is buckets times load factor: 1024 buckets at a factor of 1 hold 1024 users.
    return std::min({m_sessionsById.capacity(), m_sessionsByIdHash.capacity(), m_registrations.capacity(),
        byUserCapacity});
}

void UserSessionPool::setPendingUserSessionRestorer(PendingUserSessionRestorer *restorer)
{
    // The signal goes out when a restorer is taken away, not when null is set again. The member is
    // cleared first, so lookups made by the listeners no longer go to the old restorer.
    const bool ends = m_pendingRestorer != nullptr && restorer == nullptr;
    m_pendingRestorer = restorer;
    if (ends)
        emit pendingUserSessionRestoreEnded();
}

// Applies to sessions made from now on; makeUserSession hands the value over, and existing
// sessions keep theirs.
void UserSessionPool::setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis)
{
    m_udpCryptKeyRenewalIntervalInMillis = intervalInMillis;
}

const UserSessionsOfUser *UserSessionPool::userSessionsOfUser(qint64 userId) const
{
    ++m_sessionVisits;
    const auto found = m_sessionsByUserId.find(userId);
    return found == m_sessionsByUserId.end() ? nullptr : &found->second;
}

// Creates the user's entry when there is none, with both bounds set. Use it for users with a
// listed session: the entry is erased when the user's last session is unlisted, so one made for a
// user without sessions would stay.
UserSessionsOfUser &UserSessionPool::obtainUserSessionsOfUser(qint64 userId)
{
    return m_sessionsByUserId.try_emplace(userId, MaxWebUserSessionsPerUser, MaxDeviceUserSessionsPerUser)
        .first->second;
}

// A null result means that the kind has no bound, and callers skip the table work.
BoundedLruTable<UserSession *, char> *UserSessionPool::kindTable(
    UserSessionsOfUser &user, UserSessionKind kind)
{
    switch (kind) {
    case UserSessionKind::Web:
        return &user.webSessions;
    case UserSessionKind::Device:
        return &user.deviceSessions;
    case UserSessionKind::Other:
        break;
    }
    return nullptr;
}

// Enters the session in each index it belongs to. The Registration records under which kind and
// token it was entered, so that it can later be taken out of the same places even after the
// session's own values have changed.
void UserSessionPool::registerUserSession(UserSession *session, UserSessionEntry entry)
{
    m_sessionsById.insert(session->userSessionId(), session);
    m_sessionsByIdHash.insert(session->userSessionIdHash(), session);
    UserSessionsOfUser &user = obtainUserSessionsOfUser(session->userId());
    user.sessions.insert(session);
    // The short circuit raises the counter for Web sessions alone, and the user id is inserted
    // when the count goes from 0 to 1.
    if (session->clientType() == ClientType::Web && ++user.webSessionCount == 1)
        m_userIdsWithWebUserSession.insert(session->userId());
    // This reference is used until enterKind returns, so nothing on the way may add to or remove
    // from m_registrations.
    Registration &registration = m_registrations[session];
    registration.kind = userSessionKindOf(session->clientType(), session->clientDeviceToken());
    indexClientDeviceToken(session, registration, user);
    countClientDeviceToken(session, registration, !session->clientDeviceToken().isEmpty());

    // It tells the pool of its changes itself.
    session->m_pool = this;

    // Last: the session it displaces is fully listed, and ends as any session does.
    enterKind(session, registration, user, entry);
}

// Puts the session in its kind's table and ends whichever session the bound leaves no room for:
// the new one itself when it enters as the oldest, otherwise the one used longest ago.
void UserSessionPool::enterKind(
    UserSession *session, Registration &registration, UserSessionsOfUser &user, UserSessionEntry entry)
{
    BoundedLruTable<UserSession *, char> *table = kindTable(user, registration.kind);
    if (table == nullptr)
        return;
    ++m_sessionVisits;
    if (entry == UserSessionEntry::LeastRecentlyUsed) {
        // It would be the one to give way: it ends instead of displacing one used more recently.
        if (!table->insertAsOldest(session))
            evictUserSession(session);
        return;
    }
    UserSession *displaced = nullptr;
    // The callback merely notes the displaced session. It is evicted after obtain has returned, so
    // the signals of the eviction are not sent while the table is being changed.
    table->obtain(session, 0, [&displaced](UserSession *const &oldest, char &) { displaced = oldest; });
    if (displaced != nullptr) {
        ++m_sessionVisits;
        evictUserSession(displaced);
    }
}

void UserSessionPool::leaveKind(UserSession *session, Registration &registration, UserSessionsOfUser &user)
{
    // An ending session has already left its table, so there is nothing to remove.
    if (registration.isEnding)
        return;
    ++m_sessionVisits;
    if (BoundedLruTable<UserSession *, char> *table = kindTable(user, registration.kind))
        table->remove(session);
}

void UserSessionPool::indexClientDeviceToken(
    UserSession *session, Registration &registration, UserSessionsOfUser &user)
{
    if (registration.isEnding || session->clientDeviceToken().isEmpty())
        return;
    // The token is kept as it was indexed. When the session's token changes, the session already
    // holds the new one, and the old one is needed to find the entry to remove.
    registration.indexedClientDeviceToken = session->clientDeviceToken();
    user.sessionsByClientDeviceToken.insert(registration.indexedClientDeviceToken, session);
}

void UserSessionPool::unindexClientDeviceToken(
    UserSession *session, Registration &registration, UserSessionsOfUser &user)
{
    if (registration.indexedClientDeviceToken.isEmpty())
        return;
    user.sessionsByClientDeviceToken.remove(registration.indexedClientDeviceToken, session);
    registration.indexedClientDeviceToken.clear();
}

// Keeps the number of a user's sessions with a token, and with it the ordered set of such users.
// It acts on changes of the flag alone, so repeated calls do not count twice. Ending sessions
// still count until they are destroyed.
void UserSessionPool::countClientDeviceToken(
    UserSession *session, Registration &registration, bool hasClientDeviceToken)
{
    if (registration.hasClientDeviceToken == hasClientDeviceToken)
        return;
    registration.hasClientDeviceToken = hasClientDeviceToken;
    const qint64 userId = session->userId();
    const auto found = m_sessionsByUserId.find(userId);
    if (found == m_sessionsByUserId.end())
        return;
    int &count = found->second.clientDeviceTokenSessionCount;
    count += hasClientDeviceToken ? 1 : -1;
    // With two token sessions, losing one takes the count from 2 to 1 and the user stays in the
    // set; losing the second reaches 0 and removes the user.
    if (count == 0)
        m_userIdsWithClientDeviceToken.erase(userId);
    else if (hasClientDeviceToken && count == 1)
        m_userIdsWithClientDeviceToken.insert(userId);
}

// Pages through the users in ascending id order, starting after the given id. With users 3, 8 and
// 12 and a limit of 2, a call after 0 gives 3 and 8, one after 8 gives 12, and one after 12 gives
// an empty list. Users who come or go between two calls do not upset the position.
QList<qint64> UserSessionPool::userIdsWithClientDeviceTokenAfter(qint64 afterUserId, int limit) const
{
    QList<qint64> result;
    for (auto it = m_userIdsWithClientDeviceToken.upper_bound(afterUserId);
         it != m_userIdsWithClientDeviceToken.end() && result.size() < limit; ++it)
        result.append(*it);
    return result;
}

// Pages in the same way through the users with a listed Web session; a user with several of them
// appears once.
QList<qint64> UserSessionPool::userIdsWithWebUserSessionAfter(qint64 afterUserId, int limit) const
{
    QList<qint64> result;
    for (auto it = m_userIdsWithWebUserSession.upper_bound(afterUserId);
         it != m_userIdsWithWebUserSession.end() && result.size() < limit; ++it)
        result.append(*it);
    return result;
}

void UserSessionPool::evictUserSession(UserSession *session)
{
    const auto found = m_registrations.find(session);
    if (found == m_registrations.end() || found->isEnding)
        return;
    // Its kind's table has already let it go.
    found->isEnding = true;
    // Used for the log line alone. Kind Other has no table, so no session of that kind is
    // displaced and two cases are enough.
    const int bound
        = found->kind == UserSessionKind::Web ? MaxWebUserSessionsPerUser : MaxDeviceUserSessionsPerUser;
    qDebug().noquote() << QStringLiteral("The least recently used %1 client UserSession of user %2 (%3) "
                                         "will be deleted: a user holds at most %4 such sessions.")
                              .arg(session->clientType().name())
                              .arg(session->userId())
                              .arg(QString::fromLatin1(session->userSessionIdHash().toHex()))
                              .arg(bound);
    finishEndingUserSession(session, found.value());
}

// Ends a listed session of any kind. Calling it again for the same session changes nothing,
// because the first call has marked it as ending.
void UserSessionPool::endUserSession(UserSession *session)
{
    const auto found = m_registrations.find(session);
    if (found == m_registrations.end() || found->isEnding)
        return;
    // Has to come before the mark, because leaveKind does nothing for a session marked as ending
    // and the session would keep its place in the table.
    leaveKind(session, found.value(), obtainUserSessionsOfUser(session->userId()));
    found->isEnding = true;
    finishEndingUserSession(session, found.value());
}

void UserSessionPool::finishEndingUserSession(UserSession *session, Registration &registration)
{
    // The session stays alive for a while yet, so it leaves the token index now; a lookup by
    // device then finds its successor and not the one that is going.
    unindexClientDeviceToken(session, registration, obtainUserSessionsOfUser(session->userId()));
    // Its stored row goes here, in the turn's transaction, before any answer of the turn.
    emit userSessionIsEnding(session);
    // Its end closes its connections at once, while the answers of this turn's writes wait for
    // the COMMIT: the session goes once they are out.
    const QPointer<UserSession> guarded(session);
    // The session may be destroyed by other means before the transaction is over, which the
    // guarded pointer notices.
    const auto end = [guarded] {
        if (!guarded.isNull())
            guarded->deleteLater();
    };
    Engine *engine = m_server != nullptr ? m_server->engine() : nullptr;
    // A single-shot connection, so later transactions do not run this again. The lambda takes no
    // argument: the session goes whatever the outcome is.
    if (engine != nullptr && engine->hasOpenTransaction())
        connect(engine, &Engine::transactionOutcome, this, end, Qt::SingleShotConnection);
    else
        end();
}

void UserSessionPool::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    // Announced first, while the session can still be found in the pool's indexes; they are
    // cleared below.
    emit userSessionIsAboutToBeDestroyed(session);
    m_sessionsById.remove(session->userSessionId());
    m_sessionsByIdHash.remove(session->userSessionIdHash());
    // Taken out by value because the steps below still need its kind, its indexed token and its
    // ending mark.
    Registration registration = m_registrations.take(session);
    // Must run while the user's entry still exists, since the counter is kept there and the user
    // id would otherwise stay in the ordered set.
    countClientDeviceToken(session, registration, false);
    const auto found = m_sessionsByUserId.find(session->userId());
    if (found == m_sessionsByUserId.end())
        return;
    UserSessionsOfUser &user = found->second;
    // Removes a session that goes without having been marked as ending, for example one deleted on
    // expiry; for a marked one it returns at once.
    leaveKind(session, registration, user);
    unindexClientDeviceToken(session, registration, user);
    user.sessions.remove(session);
    forgetConnectedUserSession(session, user);
    user.sessionsWithIntercom.remove(session);
    if (user.sessionsWithIntercom.isEmpty())
        m_userIdsWithIntercom.erase(session->userId());
    if (session->clientType() == ClientType::Web && --user.webSessionCount == 0)
        m_userIdsWithWebUserSession.erase(session->userId());
    // The last step, because the reference to the user's entry is dead after the erase.
    if (user.sessions.isEmpty())
        m_sessionsByUserId.erase(found);
}

// This handler and the five after it pass a change on as a signal of the pool. None of the values
// concerned is part of an index, so there is nothing to update.
void UserSessionPool::onUserSessionIdleStateChanged(UserSession *session)
{
    emit userSessionIdleStateChanged(session);
}

void UserSessionPool::onUserSessionDiagnosticSettingsChanged(UserSession *session)
{
    emit userSessionDiagnosticSettingsChanged(session);
}

void UserSessionPool::onUserSessionUdpCryptKeyChanged(UserSession *session)
{
    emit userSessionUdpCryptKeyChanged(session);
}

void UserSessionPool::onUserSessionVoIpDeviceTokenChanged(UserSession *session)
{
    emit userSessionVoIpDeviceTokenChanged(session);
}

void UserSessionPool::onUserSessionPushNotificationEncryptionKeyChanged(UserSession *session)
{
    emit userSessionPushNotificationEncryptionKeyChanged(session);
}

void UserSessionPool::onUserSessionPushNotificationOptionsChanged(UserSession *session)
{
    emit userPushNotificationOptionsChanged(session);
}

void UserSessionPool::onUserSessionUserIntercomSummaryChanged(UserSession *session)
{
    // An unlisted session must not reach the obtain call, which would create an entry for its
    // user. The signal below is sent in either case.
    if (m_registrations.contains(session)) {
        const UserIntercomSummary &summary = session->userIntercomSummary();
        UserSessionsOfUser &user = obtainUserSessionsOfUser(session->userId());
        // A session counts as having intercom while at least one of the four room sets is not
        // empty. The user id stays in m_userIdsWithIntercom as long as one of the user's sessions
        // does.
        if (summary.roomIdsToReceiveAudioFrom().isEmpty() && summary.roomIdsToStreamAudioTo().isEmpty()
            && summary.roomIdsToReceiveCameraFrom().isEmpty()
            && summary.roomIdsToStreamCameraTo().isEmpty()) {
            user.sessionsWithIntercom.remove(session);
            if (user.sessionsWithIntercom.isEmpty())
                m_userIdsWithIntercom.erase(session->userId());
        } else {
            user.sessionsWithIntercom.insert(session);
            m_userIdsWithIntercom.insert(session->userId());
        }
    }
    emit userSessionUserIntercomSummaryChanged(session);
}

void UserSessionPool::onUserSessionClientDeviceTokenChanged(UserSession *session)
{
    const auto found = m_registrations.find(session);
    if (found != m_registrations.end()) {
        Registration &registration = found.value();
        countClientDeviceToken(session, registration, !session->clientDeviceToken().isEmpty());
        UserSessionsOfUser &user = obtainUserSessionsOfUser(session->userId());
        // Takes the session out under its former token, which the registration still holds, before
        // the new one is entered.
        unindexClientDeviceToken(session, registration, user);
        const UserSessionKind kind = userSessionKindOf(session->clientType(), session->clientDeviceToken());
        // The kind changes when a mobile session gets its first token or loses its token.
        // Replacing one token by another keeps the kind and the place in the table. An ending
        // session takes the other branch, where indexClientDeviceToken ignores it.
        if (!registration.isEnding && kind != registration.kind) {
            leaveKind(session, registration, user);
            registration.kind = kind;
            indexClientDeviceToken(session, registration, user);
            // May end the least recently used session of the new kind: the registration stays
            // valid, for no session is added or removed on the way.
            enterKind(session, registration, user);
        } else {
            indexClientDeviceToken(session, registration, user);
        }
    }
    emit userSessionClientDeviceTokenChanged(session);
}

void UserSessionPool::onConnectionUserSessionIdSet(TcpConnection *connection)
{
    // Looks at the listed sessions without asking the restorer: a connection whose id is not
    // listed is left unbound.
    if (UserSession *session = m_sessionsById.value(connection->userSessionId(), nullptr)) {
        // The sets keep one entry however many connections bind to the session, while
        // m_connectionBindCount grows with each bind.
        obtainUserSessionsOfUser(session->userId()).connectedSessions.insert(session);
        m_connectedUserIds.insert(session->userId());
        ++m_connectionBindCount;
        // A restored session's first connection: its UDP key comes now.
        if (!session->hasStartedUdpCryptKeyRenewals()) {
            session->startUdpCryptKeyRenewals();
            emit userSessionUdpCryptKeyRenewalsStarted(session);
        }
        // What the connection holds for its client counts for its user too, whatever the
        // session or address.
        // Kept by the connection as long as it lives: no room beyond its text.
        QString account = QStringLiteral("user:") + QString::number(session->userId());
        // For user 42 the text is "user:42", the same for each of the user's connections, so they
        // share one account.
        account.squeeze();
        connection->setOutputAccount(account);
    }
}

void UserSessionPool::onConnectionIsAboutToBeDestroyed(TcpConnection *connection)
{
    // The connection pool still lists the connection while it announces its end.
    const QByteArray &userSessionId = connection->userSessionId();
    if (userSessionId.isEmpty())
        return;
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->connectionsByUserSessionId(userSessionId);
    // A size of 1 means that the connection now ending is the last one; with 2 or more the session
    // stays connected.
    if (connections.size() != 1)
        return;
    UserSession *session = m_sessionsById.value(userSessionId, nullptr);
    if (session == nullptr)
        return;
    const qint64 userId = session->userId();
    // Sent before the session is told, because the next call empties its intercom summary and echo
    // settings; listeners still see them as they were.
    emit lastConnectionForUserSessionIsAboutToBeDestroyed(session);
    session->onLastTcpConnectionForThisSessionIsAboutToBeDestroyed();
    // The listeners above still found the session with its last connection.
    const auto found = m_sessionsByUserId.find(userId);
    if (found != m_sessionsByUserId.end())
        forgetConnectedUserSession(session, found->second);
}

// The user counts as connected while at least one session is: with two connected sessions, the
// user id goes when the second is removed. For a session that was not connected, the removal has
// no effect.
void UserSessionPool::forgetConnectedUserSession(UserSession *session, UserSessionsOfUser &user)
{
    user.connectedSessions.remove(session);
    if (user.connectedSessions.isEmpty())
        m_connectedUserIds.remove(session->userId());
}
