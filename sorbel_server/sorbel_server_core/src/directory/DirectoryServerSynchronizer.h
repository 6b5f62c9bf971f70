#pragma once

#include "LdapEntry.h"
#include "LdapResult.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <memory>

class DirectoryServerSession;
class EngineEvent;
class Engine;
class GreenTimer;
class LdapSearchResults;
class UserSet;

// Keeps the local users in step with the directory server while the directory-server options
// enable both the server and user synchronisation: one pass on the first timer tick, one at
// once after every change of those options, and one every interval of the options (never
// closer than the minimum interval). A pass binds with the options' administrator DN, searches
// every entry that has the user-name attribute, creates or updates a local user for each, and
// suspends the directory-made users it did not find. Suspension needs a complete answer: a
// search that failed, ended with any result code but success, or found no user suspends
// nobody. The answer is applied a slice of entries per event-loop turn, and the suspensions
// walk the accounts a slice per turn, so that neither grows a turn with the directory or the
// organisation; the pass ends once they are done. Main thread only.
class DirectoryServerSynchronizer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMinimumIntervalMillis = 30000;
    // The directory entries applied in one turn.
    static constexpr int EntrySliceSize = 100;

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
    // Applies the next slice of the entries and asks for the next turn, or goes on with the
    // suspensions once every entry is applied.
    void postEntrySlice();
    void applyEntrySlice();
    void suspendAbsentUsers();
    void suspendAbsentUsersOf(const UserSet &slice);
    // Ends the application of an answer: the pass is over.
    void finishApplying();

    Engine *m_engine = nullptr;
    qint64 m_minimumIntervalMillis = DefaultMinimumIntervalMillis;
    QPointer<DirectoryServerSession> m_currentSession;
    QPointer<LdapSearchResults> m_currentSearchResults;
    GreenTimer *m_serviceTimer = nullptr;

    // The application of a directory answer under way: the parent of its turns, which end
    // with it; the entries by user name (lower case); the next of them to apply; why the
    // answer suspends nobody (empty when it may).
    std::unique_ptr<QObject> m_applying;
    QMap<QString, QList<LdapAttribute>> m_attributesByUserName;
    QMap<QString, QList<LdapAttribute>>::const_iterator m_nextEntry;
    QString m_whyNoSuspension;
};
