#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// What the session pool asks while stored sessions are still being restored (in slices over
// event-loop turns after a start): that the sessions a lookup is about come back first, so a
// client returning with its stored session finds it, a login from a device whose session is
// still stored finds that session instead of making a second one, and a new Web or device
// session of a user comes after the user's stored ones, so that they count as used before it.
// Each call restores what it names at most once; a session already restored is not made again.
class PendingUserSessionRestorer
{
public:
    virtual ~PendingUserSessionRestorer() = default;

    // Every stored session of the user that is still waiting (asked before a new Web or device
    // session of the user is made).
    virtual void restorePendingUserSessionsOfUser(qint64 userId) = 0;
    // The stored sessions of the user of this session id, if it is one still waiting.
    virtual void restorePendingUserSessionById(const QByteArray &userSessionId) = 0;
    // The same for the session whose id has this hash (UserSession::hashOfUserSessionId). It
    // may have to read every stored id first (once per restore), at once: see
    // prepareLookupByIdHash.
    virtual void restorePendingUserSessionByIdHash(const QByteArray &userSessionIdHash) = 0;
    // True when restorePendingUserSessionByIdHash now reads no more than a few rows. Otherwise
    // the stored ids are read for it in slices over later event-loop turns, and ready is called
    // once they have been (or everything has been restored); it may be called from within other
    // work of the restorer, so it should only schedule what it is for.
    virtual bool prepareLookupByIdHash(std::function<void()> ready) = 0;
    // Everything still waiting, at once: for listings of the whole pool.
    virtual void restoreAllPendingUserSessions() = 0;
};
