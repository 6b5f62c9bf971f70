#pragma once

#include "DirectoryFieldMapping.h"
#include "DirectoryServerOptions.h"
#include "User.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class DirectoryServerSynchronizer;
class Engine;
class EngineEvent;
class SlapdServer;

namespace directory_test {

// The root DN and password of the test's slapd.
QString rootDn();
QString rootPassword();

// "ou=<ou>,dc=example,dc=org".
QString ouDn(const QString &ou);
// The LDIF of that organisational unit.
QByteArray ouLdif(const QString &ou);
// The LDIF of an inetOrgPerson "cn=<cn>,ou=<ou>,..." with that uid, sn "Person" and the
// extra attribute lines ("givenName: John\n"); the cn defaults to the uid.
QByteArray personLdif(
    const QString &ou, const QString &uid, const QByteArray &extraLines = {}, const QString &cn = {});
QString personDn(const QString &ou, const QString &cn);

// Runs ldapadd, ldapmodify or ldapdelete as the root DN with the LDIF (or DNs) on its input;
// true when the tool succeeded.
bool ldapTool(SlapdServer *slapd, const QString &tool, const QByteArray &input);

// The mapping of the tests: FirstName givenName, LastName sn, Nickname displayName, DateOfBirth
// description, JobTitle title, PhoneNumbers telephoneNumber, EmailAddresses mail,
// PostalAddresses postalAddress, UserAvatar jpegPhoto; the other keys unmapped.
DirectoryFieldMapping testFieldMapping();

struct SyncOptions
{
    bool isDirectoryServerEnabled = true;
    bool isUserSyncEnabled = true;
    qint64 intervalMillis = 3600000;
    QString adminDn = rootDn();
    QString adminPassword = rootPassword();
};

// Options for the slapd on its plain port, searching baseDn by "uid".
DirectoryServerOptions syncOptions(quint16 port, const QString &baseDn, const SyncOptions &settings = {});

// A user as an administrator makes it locally (not from the directory).
User localUser(qint64 userId, const QString &userName, const QString &password);
// A user that an earlier pass made from the directory.
User directoryUser(qint64 userId, const QString &userName);

// Counts the passes of a synchroniser, with the times each started (its session was made)
// and ended.
class PassRecorder : public QObject
{
public:
    explicit PassRecorder(DirectoryServerSynchronizer *synchronizer);

    int count() const { return m_endMillis.size(); }
    // Milliseconds since the recorder was made.
    const QList<qint64> &startMillis() const { return m_startMillis; }
    const QList<qint64> &endMillis() const { return m_endMillis; }
    // Waits until count() reaches count.
    bool waitForPasses(int count, int timeoutMs = 30000) const;

protected:
    // The synchroniser's only children made after its construction are the sessions.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_clock;
    QList<qint64> m_startMillis;
    QList<qint64> m_endMillis;
};

// The user-related engine events, as "<type name> <user id>".
class UserEventRecorder : public QObject
{
public:
    explicit UserEventRecorder(Engine *engine);

    const QStringList &events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    void onEngineEvent(const EngineEvent &event);

    QStringList m_events;
};

} // namespace directory_test
