/*
 * Builds the LDAP entries, server options, users and recorders that directory synchronisation
 * tests share. DNs nest: a person's DN is built on its unit's DN, which ends in the suffix of
 * SlapdServer, so LDIF text and search bases agree as long as both come from these helpers. The
 * two recorders subscribe in their constructors and fill their lists from callbacks, so they must
 * exist before the activity they are to record.
 */
#include "DirectoryTestSupport.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "SlapdServer.h"
#include "UserCreatedEngineEvent.h"
#include "UserPictureChangedEngineEvent.h"
#include "UserPictureDeletedEngineEvent.h"
#include "UserPropertyKey.h"
#include "UserUpdatedEngineEvent.h"
#include "directory/DirectoryServerSynchronizer.h"
#include "test_support/EventLoopWaiter.h"

#include <QEvent>
#include <QStringList>

namespace directory_test {

QString rootDn()
{
    return SlapdServer::rootDn();
}

QString rootPassword()
{
    return SlapdServer::rootPassword();
}

QString ouDn(const QString &ou)
{
    return QStringLiteral("ou=") + ou + QLatin1Char(',') + SlapdServer::suffix();
}

QByteArray ouLdif(const QString &ou)
{
    // The empty line at the end closes the LDIF record, so the results of several calls can be
    // joined into one input for ldapTool.
    return "dn: " + ouDn(ou).toUtf8() + "\nobjectClass: organizationalUnit\nou: " + ou.toUtf8() + "\n\n";
}

QString personDn(const QString &ou, const QString &cn)
{
    return QStringLiteral("cn=") + cn + QLatin1Char(',') + ouDn(ou);
}

QByteArray personLdif(const QString &ou, const QString &uid, const QByteArray &extraLines, const QString &cn)
{
    // An empty cn falls back to the uid, and the chosen name goes into both the DN and the cn
    // attribute, which keeps the two equal. With ou "staff" and uid "ann" the entry is
    // "cn=ann,ou=staff,..." with "cn: ann" and "uid: ann".
    const QString name = cn.isEmpty() ? uid : cn;
    // Each extra line must bring its own newline. The last "\n" here is then the empty line that
    // ends the record; without the newline in extraLines it would merely end that attribute line,
    // and a following entry would run into this one.
    return "dn: " + personDn(ou, name).toUtf8() + "\nobjectClass: inetOrgPerson\ncn: " + name.toUtf8()
        + "\nuid: " + uid.toUtf8() + "\nsn: Person\n" + extraLines + "\n";
}

bool ldapTool(SlapdServer *slapd, const QString &tool, const QByteArray &input)
{
    return slapd->runTool(tool, {}, nullptr, input) == 0;
}

DirectoryFieldMapping testFieldMapping()
{
    DirectoryFieldMapping mapping;
    mapping.setAttributeName(UserPropertyKey::FirstName, QStringLiteral("givenName"));
    mapping.setAttributeName(UserPropertyKey::LastName, QStringLiteral("sn"));
    mapping.setAttributeName(UserPropertyKey::Nickname, QStringLiteral("displayName"));
    mapping.setAttributeName(UserPropertyKey::DateOfBirth, QStringLiteral("description"));
    mapping.setAttributeName(UserPropertyKey::JobTitle, QStringLiteral("title"));
    mapping.setAttributeName(UserPropertyKey::PhoneNumbers, QStringLiteral("telephoneNumber"));
    mapping.setAttributeName(UserPropertyKey::EmailAddresses, QStringLiteral("mail"));
    mapping.setAttributeName(UserPropertyKey::PostalAddresses, QStringLiteral("postalAddress"));
    mapping.setAttributeName(UserPropertyKey::UserAvatar, QStringLiteral("jpegPhoto"));
    return mapping;
}

DirectoryServerOptions syncOptions(quint16 port, const QString &baseDn, const SyncOptions &settings)
{
    return DirectoryServerOptions(settings.isDirectoryServerEnabled,
        HostPort(QStringLiteral("127.0.0.1"), port), false, settings.adminDn, settings.adminPassword, baseDn,
        QStringLiteral("uid"), settings.isUserSyncEnabled, settings.intervalMillis, testFieldMapping());
}

User localUser(qint64 userId, const QString &userName, const QString &password)
{
    UserProperties properties;
    properties.m_title = QStringLiteral("Dr");
    properties.m_firstName = QStringLiteral("Local");
    return User(
        userId, userName, User::hashPassword(password), UserStatus::Active, false, properties, 1000, 1000);
}

User directoryUser(qint64 userId, const QString &userName)
{
    UserProperties properties;
    // This flag marks the account as coming from the directory; localUser leaves it at its
    // default.
    properties.m_isUserFromDirectoryServer = true;
    return User(userId, userName, User::hashPassword(QStringLiteral("unknown")), UserStatus::Active, false,
        properties, 1000, 1000);
}

PassRecorder::PassRecorder(DirectoryServerSynchronizer *synchronizer)
{
    // Started before anything is connected, so start and end times share one origin and can be
    // compared with each other.
    m_clock.start();
    connect(synchronizer, &DirectoryServerSynchronizer::passFinished, this,
        [this] { m_endMillis.append(m_clock.elapsed()); });
    // Installed on a synchroniser that is already constructed, so children added in its
    // constructor don't show up as passes.
    synchronizer->installEventFilter(this);
}

bool PassRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ChildAdded when an object gets this parent. The time is only noted and the event is
    // passed on to the base class, so the synchroniser still receives it.
    if (event->type() == QEvent::ChildAdded)
        m_startMillis.append(m_clock.elapsed());
    return QObject::eventFilter(watched, event);
}

bool PassRecorder::waitForPasses(int count, int timeoutMs) const
{
    // Counts from the recorder's creation, not from this call: after two finished passes, waiting
    // for one more means asking for 3.
    return test_support::runEventLoopUntil([this, count] { return m_endMillis.size() >= count; }, timeoutMs);
}

UserEventRecorder::UserEventRecorder(Engine *engine)
{
    connect(engine, &Engine::engineEvent, this, &UserEventRecorder::onEngineEvent);
}

void UserEventRecorder::onEngineEvent(const EngineEvent &event)
{
    // Each cast below relies on the event's type matching its class. Types without a case return
    // early, so they add no entry.
    qint64 userId = 0;
    switch (event.type().value()) {
    case EngineEventType::UserCreatedEngineEvent:
        userId = static_cast<const UserCreatedEngineEvent &>(event).userId();
        break;
    case EngineEventType::UserUpdatedEngineEvent:
        userId = static_cast<const UserUpdatedEngineEvent &>(event).user().userId();
        break;
    case EngineEventType::UserPictureChangedEngineEvent:
        userId = static_cast<const UserPictureChangedEngineEvent &>(event).userId();
        break;
    case EngineEventType::UserPictureDeletedEngineEvent:
        userId = static_cast<const UserPictureDeletedEngineEvent &>(event).userId();
        break;
    default:
        return;
    }
    m_events.append(event.type().name() + QLatin1Char(' ') + QString::number(userId));
}

} // namespace directory_test
