#pragma once

#include "LdapEntry.h"
#include "LdapResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

class DirectoryServerSession;
class EngineEvent;
class Engine;
class GreenTimer;
class LdapSearchResults;

// Keeps the local users in step with the directory server while the directory-server options
// enable both the server and user synchronisation: one pass on the first timer tick, one at
// once after every change of those options, and one every interval of the options (never
// closer than the minimum interval). A pass binds with the options' administrator DN, searches
// every entry that has the user-name attribute, creates or updates a local user for each, and
// suspends the directory-made users it did not find. Suspension needs a complete answer: a
// search that failed, ended with any result code but success, or found no user suspends
// nobody. Main thread only.
class DirectoryServerSynchronizer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMinimumIntervalMillis = 30000;

    // The first pass starts on the first timer tick once the event loop runs. Options asking
    // for passes closer than minimumIntervalMillis get that interval.
    DirectoryServerSynchronizer(
        Engine *engine, QObject *parent, qint64 minimumIntervalMillis = DefaultMinimumIntervalMillis);
    ~DirectoryServerSynchronizer() override;

signals:
    // A pass ended, in whatever way: its result applied, its connection or bind failed, or the
    // next pass cut it off.
    void passFinished();

private slots:
    void onEngineEvent(const EngineEvent &engineEvent);
    // Ends the pass in progress and, when synchronisation is enabled, starts a new one and
    // schedules the next.
    void restartSynchronization();
    void onDirectoryServerSessionStateChanged();
    void onDirectoryServerUsersSearchResultsStateChanged();

private:
    // Cuts the pass in progress off and schedules the deletion of its session; false when no
    // pass ran.
    bool stopSynchronization();
    void searchUsers();
    void applySearchResults(const QList<LdapEntry> &entries, const LdapResult &result);

    Engine *m_engine = nullptr;
    qint64 m_minimumIntervalMillis = DefaultMinimumIntervalMillis;
    QPointer<DirectoryServerSession> m_currentSession;
    QPointer<LdapSearchResults> m_currentSearchResults;
    GreenTimer *m_serviceTimer = nullptr;
};
