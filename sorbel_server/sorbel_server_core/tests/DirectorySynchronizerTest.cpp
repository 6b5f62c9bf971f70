/*
 * Runs passes of DirectoryServerSynchronizer against a real slapd and checks the users, pictures,
 * events and log lines they leave in an engine. The fixture's tests share one slapd but keep apart
 * by using a directory unit named after the test and a storage folder of their own. The usual path
 * is to add entries, call firstPass, edit the directory or the engine, call nextPass and compare.
 * A change of the stored options starts a pass at once, which is how nextPass avoids waiting for
 * the timer. The last test freezes and kills its server and so brings its own.
 */
#include <gtest/gtest.h>

#include "DirectoryTestSupport.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "LdapClient.h"
#include "ServerCoreTestSupport.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "ServerPropertyType.h"
#include "SlapdServer.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserSliceWalk.h"
#include "UserUpdatedEngineEvent.h"
#include "directory/DirectoryServerSession.h"
#include "directory/DirectoryServerSynchronizer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/LoopbackPort.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "timers/GreenTimer.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// Seven users in ou=people: more than the size limit that slapd puts on a regular user.
const QList<QPair<QString, QString>> DirectoryPeople
    = {{"alice", "alice-pw"}, {"bob", "bob-pw"}, {"carol", "carol-pw"}, {"dave", "dave-pw"},
        {"erin", "erin-pw"}, {"frank", "frank-pw"}, {"grace", "grace-pw"}};

// The double colon marks a base64 value in LDIF, which a photo needs because it holds zero bytes
// and bytes outside ASCII.
QByteArray directoryPhotoLine(const QByteArray &photo)
{
    return "jpegPhoto:: " + photo.toBase64() + "\n";
}

// Counts accepted connections in slapd's log. The number covers the server's whole life, other
// tests included, so it is useful only as a difference between two readings.
int directoryAcceptCount(SlapdServer *slapd)
{
    return int(slapd->log().count("ACCEPT from"));
}

} // namespace

class DirectorySynchronizerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_slapd = new SlapdServer;
        s_error = new QString;
        // The result is kept and not asserted here, so that SetUp can fail each test with slapd's
        // own error text.
        s_started = s_slapd->start(slapdPeopleLdif(DirectoryPeople), s_error);
    }

    static void TearDownTestSuite()
    {
        // The pointers are cleared as well, so that a repeated run of the suite in the same
        // process starts from nothing.
        delete s_slapd;
        s_slapd = nullptr;
        delete s_error;
        s_error = nullptr;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_error->toStdString();
        ASSERT_TRUE(m_folder.isValid());
        m_engine
            = std::make_unique<server_core_test::TestEngine>(m_folder.filePath(QStringLiteral("storage")));
        // Every test has its own part of the directory.
        m_ou = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
        // The unit has to exist before a test adds people, since LDAP refuses an entry whose
        // parent is missing.
        ASSERT_TRUE(
            directory_test::ldapTool(s_slapd, QStringLiteral("ldapadd"), directory_test::ouLdif(m_ou)));
    }

    // Goes from user to used: the recorder was given a pointer to the synchroniser, and the
    // synchroniser one to the engine.
    void TearDown() override
    {
        m_passes.reset();
        m_synchronizer.reset();
        m_engine.reset();
    }

    Engine *engine() const { return m_engine->engine(); }
    User user(const QString &name) const { return engine()->userEngine()->userByUserName(name); }

    // A fatal assertion in a helper leaves just the helper: the test is marked as failed, but its
    // body runs on. The same holds for the other helpers that assert.
    void addEntries(const QByteArray &ldif)
    {
        ASSERT_TRUE(directory_test::ldapTool(s_slapd, QStringLiteral("ldapadd"), ldif));
    }
    void modifyEntries(const QByteArray &ldif)
    {
        ASSERT_TRUE(directory_test::ldapTool(s_slapd, QStringLiteral("ldapmodify"), ldif));
    }
    // Takes the entry's cn, which can differ from the user name: in the test of names differing in
    // case, the entries js1 and js2 both stand for the user jsmith.
    void deleteEntry(const QString &cn)
    {
        ASSERT_TRUE(directory_test::ldapTool(
            s_slapd, QStringLiteral("ldapdelete"), directory_test::personDn(m_ou, cn).toUtf8() + "\n"));
    }

    // An empty base DN stands for the unit of this test. While a synchroniser is running, storing
    // options also starts a pass, so tests that need a particular first pass call this before
    // startSynchronizer.
    void setOptions(const directory_test::SyncOptions &settings = {}, const QString &baseDn = {})
    {
        engine()->serverPropertyEngine()->setDirectoryServerOptions(directory_test::syncOptions(
            s_slapd->plainPort(), baseDn.isEmpty() ? directory_test::ouDn(m_ou) : baseDn, settings));
    }

    void startSynchronizer(
        qint64 minimumIntervalMillis = DirectoryServerSynchronizer::DefaultMinimumIntervalMillis)
    {
        m_synchronizer
            = std::make_unique<DirectoryServerSynchronizer>(engine(), nullptr, minimumIntervalMillis);
        // Attached before the event loop turns again. The first pass waits for a timer tick, so it
        // cannot slip past the recorder.
        m_passes = std::make_unique<directory_test::PassRecorder>(m_synchronizer.get());
    }

    // The timer of the next pass: of the synchroniser's two timers, the one that is not
    // running while the first pass waits for its tick.
    GreenTimer *serviceTimer() const
    {
        // Direct children only, so that a timer deeper down, in an object the synchroniser owns,
        // is not mistaken for one of its two. Call this after startSynchronizer and before the
        // event loop runs, while the first-pass timer is the active one.
        const QList<GreenTimer *> timers
            = m_synchronizer->findChildren<GreenTimer *>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_EQ(timers.size(), 2);
        for (GreenTimer *timer : timers) {
            if (!timer->isActive())
                return timer;
        }
        // Null when both timers are running; the caller has to check.
        return nullptr;
    }

    // Starts the synchroniser with the options of this test and waits for its first pass.
    void firstPass()
    {
        setOptions();
        startSynchronizer();
        ASSERT_TRUE(m_passes->waitForPasses(1));
    }

    // One more pass, at once: a change of the options starts it.
    void nextPass()
    {
        // Read before the options change, because the change itself starts the pass. The count is
        // of finished passes, so waiting for one more also waits for the results to be applied.
        const int passes = m_passes->count();
        directory_test::SyncOptions settings;
        // Each call gives a new value, 3600001, then 3600002 and so on, so the stored options
        // really differ from the ones before. At about an hour, the interval is too long for the
        // timer to add a pass of its own during a test.
        settings.intervalMillis = 3600000 + (++m_optionChanges);
        setOptions(settings);
        ASSERT_TRUE(m_passes->waitForPasses(passes + 1));
    }

    static SlapdServer *s_slapd;
    static QString *s_error;
    static bool s_started;

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    QString m_ou;
    std::unique_ptr<DirectoryServerSynchronizer> m_synchronizer;
    std::unique_ptr<directory_test::PassRecorder> m_passes;
    // How often nextPass has changed the options; it keeps their intervals distinct.
    int m_optionChanges = 0;
};

SlapdServer *DirectorySynchronizerTest::s_slapd = nullptr;
QString *DirectorySynchronizerTest::s_error = nullptr;
bool DirectorySynchronizerTest::s_started = false;

TEST_F(DirectorySynchronizerTest, EntriesCreateAndUpdateUsersAndTheirPictures)
{
    // The length is spelled out because the fourth byte is zero: four bytes of header and seven of
    // text make 11. The three photos differ in their last letter alone.
    const QByteArray photoA("\xff\xd8\xff\x00photo-a", 11);
    const QByteArray photoB("\xff\xd8\xff\x00photo-b", 11);
    const QByteArray photoC("\xff\xd8\xff\x00photo-c", 11);
    // John's entry has a capital letter, yet the account is looked up as "john": user names are
    // lower-cased on the way in. Mary starts with no photo.
    addEntries(
        directory_test::personLdif(m_ou, QStringLiteral("John"),
            "givenName: John\ntitle: Engineer\ntelephoneNumber: +1 555 0100\ntelephoneNumber: +1 555 0101\n"
            "mail: john@example.org\ndescription: 19800229000000Z\n"
                + directoryPhotoLine(photoA))
        + directory_test::personLdif(m_ou, QStringLiteral("mary"), "givenName: Mary\n"));

    firstPass();
    const User john = user(QStringLiteral("john"));
    const User mary = user(QStringLiteral("mary"));
    ASSERT_FALSE(john.isNull());
    ASSERT_FALSE(mary.isNull());
    EXPECT_TRUE(john.properties().m_isUserFromDirectoryServer);
    EXPECT_EQ(john.status(), UserStatus::Active);
    EXPECT_FALSE(john.isAdmin());
    EXPECT_EQ(john.properties().m_firstName, QStringLiteral("John"));
    EXPECT_EQ(john.properties().m_lastName, QStringLiteral("Person"));
    EXPECT_EQ(john.properties().m_jobTitle, QStringLiteral("Engineer"));
    EXPECT_EQ(john.properties().m_phoneNumbers, QStringList({"+1 555 0100", "+1 555 0101"}));
    EXPECT_EQ(john.properties().m_emailAddresses, QStringList({"john@example.org"}));
    EXPECT_EQ(john.properties().m_dateOfBirth, QDate(1980, 2, 29));
    EXPECT_EQ(engine()->userPictureEngine()->userPictureByUserId(john.userId()).imageData(), photoA);
    EXPECT_TRUE(engine()->userPictureEngine()->userPictureByUserId(mary.userId()).isNull());
    // Passwords nobody knows, different for every user.
    EXPECT_EQ(john.passwordHash().size(), 40);
    // A password shared by all new accounts, or an empty one, would give equal hashes here or in
    // the next check.
    EXPECT_NE(john.passwordHash(), mary.passwordHash());
    EXPECT_NE(john.passwordHash(), User::hashPassword(QString()));

    // A field the mapping leaves out is the user's own.
    User edited = john;
    UserProperties properties = john.properties();
    properties.m_title = QStringLiteral("Dr");
    edited.setProperties(properties);
    engine()->userEngine()->updateUser(edited);

    // Made after the title was edited, so that the test's own update is not among the recorded
    // events.
    directory_test::UserEventRecorder events(engine());
    // One LDIF text with two records: a line with a dash ends one change within a record, an empty
    // line ends the record. John gets another photo and loses his telephone numbers; Mary gets her
    // first photo.
    modifyEntries("dn: " + directory_test::personDn(m_ou, QStringLiteral("John")).toUtf8()
        + "\nchangetype: modify\nreplace: jpegPhoto\n" + directoryPhotoLine(photoB)
        + "-\ndelete: telephoneNumber\n-\n\n"
        + "dn: " + directory_test::personDn(m_ou, QStringLiteral("mary")).toUtf8()
        + "\nchangetype: modify\nadd: jpegPhoto\n" + directoryPhotoLine(photoC) + "-\n\n");
    nextPass();
    const User john2 = user(QStringLiteral("john"));
    EXPECT_TRUE(john2.properties().m_phoneNumbers.isEmpty());
    EXPECT_EQ(john2.properties().m_title, QStringLiteral("Dr"));
    EXPECT_EQ(john2.properties().m_firstName, QStringLiteral("John"));
    // A random password is made for a new account only; a later pass has to keep the hash that the
    // account has.
    EXPECT_EQ(john2.passwordHash(), john.passwordHash());
    EXPECT_EQ(engine()->userPictureEngine()->userPictureByUserId(john.userId()).imageData(), photoB);
    EXPECT_EQ(engine()->userPictureEngine()->userPictureByUserId(mary.userId()).imageData(), photoC);
    // Mary's profile did not change: only her picture is written.
    EXPECT_EQ(events.events(),
        QStringList({QStringLiteral("UserUpdatedEngineEvent %1").arg(john.userId()),
            QStringLiteral("UserPictureChangedEngineEvent %1").arg(john.userId()),
            QStringLiteral("UserPictureChangedEngineEvent %1").arg(mary.userId())}));

    events.clear();
    modifyEntries("dn: " + directory_test::personDn(m_ou, QStringLiteral("John")).toUtf8()
        + "\nchangetype: modify\ndelete: jpegPhoto\n-\n\n");
    // Only the photo is gone and John's profile is as before, so the deletion of the picture must
    // be the one event.
    nextPass();
    EXPECT_TRUE(engine()->userPictureEngine()->userPictureByUserId(john.userId()).isNull());
    EXPECT_EQ(events.events(),
        QStringList({QStringLiteral("UserPictureDeletedEngineEvent %1").arg(john.userId())}));

    // An unchanged directory writes nothing.
    events.clear();
    nextPass();
    EXPECT_EQ(events.events(), QStringList());
}

TEST_F(DirectorySynchronizerTest, NamesDifferingInCaseLocalUsersAndInvalidNames)
{
    const QString localHash = User::hashPassword(QStringLiteral("local-pw"));
    UserEngine *users = engine()->userEngine();
    const qint64 localId = users->nextUserId();
    users->createUser(
        directory_test::localUser(localId, QStringLiteral("jsmith"), QStringLiteral("local-pw")));
    // The id is asked for after the local user has been stored, so the two accounts cannot get the
    // same one. No entry is added for this user, which makes it the one to be suspended.
    users->createUser(directory_test::directoryUser(users->nextUserId(), QStringLiteral("ghost")));
    // The cn values differ because two entries cannot share a DN; the user names collide only once
    // they are lower-cased. The first entry added is the one whose profile is expected to win.
    addEntries(directory_test::personLdif(
                   m_ou, QStringLiteral("JSmith"), "givenName: First\n", QStringLiteral("js1"))
        + directory_test::personLdif(
            m_ou, QStringLiteral("jsmith"), "givenName: Second\n", QStringLiteral("js2"))
        + directory_test::personLdif(
            m_ou, QStringLiteral("bad name"), "givenName: Bad\n", QStringLiteral("bad")));

    test_support::LogCapture log;
    firstPass();
    const QList<test_support::CapturedLogLine> duplicates
        = log.linesContaining(QStringLiteral("Found duplicate userName records"));
    // Two entries for one name give one warning: it is the second that is reported and passed
    // over.
    ASSERT_EQ(duplicates.size(), 1);
    EXPECT_EQ(duplicates.first().type, QtWarningMsg);
    EXPECT_EQ(duplicates.first().text,
        QStringLiteral(
            "Found duplicate userName records when synchronizing Directory Users,  probably you have two "
            "or more Directory Users with different letters case,  Sorbel lower-cases all User names, "
            "duplicate userName : jsmith"));
    EXPECT_TRUE(log.contains(QtWarningMsg,
        QStringLiteral("Can't synchronize User from Directory Server due to unsupported Sorbel user name "
                       "(validation failure), userName: bad name")));
    EXPECT_TRUE(user(QStringLiteral("bad name")).isNull());

    // The local account takes the directory's profile (the first entry's) but keeps its
    // password, status and origin.
    const User jsmith = user(QStringLiteral("jsmith"));
    // The entry was matched to the existing account by its lower-cased name, and no second account
    // was made.
    EXPECT_EQ(jsmith.userId(), localId);
    EXPECT_EQ(jsmith.properties().m_firstName, QStringLiteral("First"));
    // The title is not in the mapping, so the local account's own value survives although other
    // fields were overwritten.
    EXPECT_EQ(jsmith.properties().m_title, QStringLiteral("Dr"));
    EXPECT_EQ(jsmith.passwordHash(), localHash);
    EXPECT_FALSE(jsmith.properties().m_isUserFromDirectoryServer);

    // A directory user the directory no longer knows is suspended.
    const User ghost = user(QStringLiteral("ghost"));
    EXPECT_EQ(ghost.status(), UserStatus::Suspended);
    // Suspension also clears the mark of directory origin, so from here on the account looks like
    // a local one.
    EXPECT_FALSE(ghost.properties().m_isUserFromDirectoryServer);
    EXPECT_TRUE(log.contains(
        QtInfoMsg, QStringLiteral("Suspending User due to not being in Directory Server, userName: ghost")));

    // Gone from the directory, the local account stays as it is.
    deleteEntry(QStringLiteral("js1"));
    deleteEntry(QStringLiteral("js2"));
    nextPass();
    EXPECT_EQ(user(QStringLiteral("jsmith")).status(), UserStatus::Active);
    EXPECT_EQ(user(QStringLiteral("jsmith")).properties().m_firstName, QStringLiteral("First"));
}

TEST_F(DirectorySynchronizerTest, ARemovedEntrySuspendsItsUserForGood)
{
    // The second person is needed so that the directory still answers with somebody after the
    // first is removed: an empty answer suspends nobody.
    addEntries(directory_test::personLdif(m_ou, QStringLiteral("leaver"), "givenName: Lee\n")
        + directory_test::personLdif(m_ou, QStringLiteral("stayer")));
    firstPass();
    const User leaver = user(QStringLiteral("leaver"));
    ASSERT_EQ(leaver.status(), UserStatus::Active);

    deleteEntry(QStringLiteral("leaver"));
    nextPass();
    const User suspended = user(QStringLiteral("leaver"));
    // Suspending changes the status and the origin mark; the password hash and the creation time
    // stay, as the checks below show.
    EXPECT_EQ(suspended.status(), UserStatus::Suspended);
    EXPECT_FALSE(suspended.properties().m_isUserFromDirectoryServer);
    EXPECT_EQ(suspended.passwordHash(), leaver.passwordHash());
    EXPECT_EQ(suspended.createdUtcMillis(), leaver.createdUtcMillis());
    EXPECT_EQ(user(QStringLiteral("stayer")).status(), UserStatus::Active);

    // Back in the directory: the profile follows, the account stays suspended.
    addEntries(directory_test::personLdif(m_ou, QStringLiteral("leaver"), "givenName: Returned\n"));
    nextPass();
    const User returned = user(QStringLiteral("leaver"));
    EXPECT_EQ(returned.properties().m_firstName, QStringLiteral("Returned"));
    // Being found again is not enough to reactivate an account. The entry still matches by name,
    // so the profile is updated on a suspended user.
    EXPECT_EQ(returned.status(), UserStatus::Suspended);
    EXPECT_FALSE(returned.properties().m_isUserFromDirectoryServer);

    // Later absences do not touch it again.
    deleteEntry(QStringLiteral("leaver"));
    directory_test::UserEventRecorder events(engine());
    nextPass();
    // The account was already suspended and its origin mark cleared, so one more absence has
    // nothing to write.
    EXPECT_EQ(events.events(), QStringList());
}

// However many accounts there are, the suspensions go a slice of accounts per turn of the
// event loop, and the pass ends once all are done.
TEST_F(DirectorySynchronizerTest, SuspensionsGoASliceOfAccountsPerTurn)
{
    // Must stay above two slices of accounts, because at least three turns are expected below.
    constexpr qint64 LeaverCount = 2500;
    // Keeps the answer from being empty, which would suspend nobody.
    addEntries(directory_test::personLdif(m_ou, QStringLiteral("stayer")));
    UserProperties fromDirectory;
    fromDirectory.m_isUserFromDirectoryServer = true;
    // Ids far above those the engine gives the new "stayer".
    for (qint64 userId = 100001; userId <= 100000 + LeaverCount; ++userId) {
        engine()->userEngine()->createUser(User(userId, QStringLiteral("leaver%1").arg(userId),
            QStringLiteral("hash"), UserStatus::Active, false, fromDirectory, 1000, 1000));
    }
    // Lets the engine finish the transaction of these creations first, so that it does not reach
    // into the turns that are counted.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !engine()->hasOpenTransaction(); }));

    // The turn in which each account was suspended.
    qint64 turn = 0;
    // A timer of interval zero fires about once per turn of the event loop, so its count serves as
    // the number of the turn, and events with the same number belong to the same turn.
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&turn] { ++turn; });
    turns.start();
    QMap<qint64, int> suspensionsByTurn;
    QSet<qint64> suspendedUserIds;
    // Declared after the containers that the handler writes to, so it is destroyed first and takes
    // the connection with it.
    QObject context;
    QObject::connect(engine(), &Engine::engineEvent, &context, [&](const EngineEvent &event) {
        if (event.type() != EngineEventType::UserUpdatedEngineEvent)
            return;
        // The cast relies on the type check just above.
        const User &user = static_cast<const UserUpdatedEngineEvent &>(event).user();
        if (user.status() != UserStatus::Suspended)
            return;
        // A turn not seen before starts at 0 in the map, so turns without a suspension do not
        // appear in it.
        ++suspensionsByTurn[turn];
        suspendedUserIds.insert(user.userId());
    });

    firstPass();
    EXPECT_EQ(suspendedUserIds.size(), LeaverCount) << "the pass ended before every leaver was suspended";
    EXPECT_GE(suspensionsByTurn.size(), 3) << "the suspensions were not spread over a turn per slice";
    int suspensionCount = 0;
    for (auto it = suspensionsByTurn.constBegin(); it != suspensionsByTurn.constEnd(); ++it) {
        EXPECT_LE(it.value(), UserSliceWalk::DefaultSliceRows) << "turn " << it.key();
        suspensionCount += it.value();
    }
    // The set above counts distinct accounts and this sum counts events; both being 2500 means
    // that no account was left out and none was suspended twice.
    EXPECT_EQ(suspensionCount, LeaverCount);
    EXPECT_EQ(user(QStringLiteral("stayer")).status(), UserStatus::Active);
}

// However many entries the directory answers with, they are applied a slice of entries per turn
// of the event loop, each turn at most EntrySliceSize of them, and the pass ends once all are.
TEST_F(DirectorySynchronizerTest, EntriesAreAppliedASliceOfEntriesPerTurn)
{
    // Two full slices and 50 entries more, so the work cannot fit into fewer than three turns.
    constexpr int EntryCount = 2 * DirectoryServerSynchronizer::EntrySliceSize + 50;
    QByteArray ldif;
    for (int i = 0; i < EntryCount; ++i)
        ldif += directory_test::personLdif(m_ou, QStringLiteral("member%1").arg(i));
    addEntries(ldif);

    // The turn in which each account was made.
    qint64 turn = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&turn] { ++turn; });
    turns.start();
    QMap<qint64, int> createdByTurn;
    QObject context;
    // The signal is delivered directly within the same thread, so an account is counted in the
    // turn that made it.
    QObject::connect(engine(), &Engine::engineEvent, &context, [&](const EngineEvent &event) {
        if (event.type() == EngineEventType::UserCreatedEngineEvent)
            ++createdByTurn[turn];
    });

    firstPass();
    int createdCount = 0;
    for (auto it = createdByTurn.constBegin(); it != createdByTurn.constEnd(); ++it) {
        EXPECT_LE(it.value(), DirectoryServerSynchronizer::EntrySliceSize)
            << "accounts made in turn " << it.key();
        createdCount += it.value();
    }
    // firstPass returns once the pass is reported as finished; an entry applied after that report
    // would be missing from this sum.
    EXPECT_EQ(createdCount, EntryCount) << "the pass ended before every entry was applied";
    EXPECT_GE(createdByTurn.size(), 3) << "the entries were not spread over a turn per slice";
}

TEST_F(DirectorySynchronizerTest, AnIncompleteOrEmptyAnswerSuspendsNobody)
{
    // A port without a listener, for the case of no directory server. It must not be 0, because 0
    // in the table below stands for the port of the running slapd.
    const quint16 closedPort = test_support::loopbackPortOutsideEphemeralRange();
    ASSERT_NE(closedPort, 0);

    // An ordinary person of the directory and not its administrator, so that slapd's size limit
    // applies to the search.
    const QString alice = QStringLiteral("uid=alice,") + SlapdServer::peopleDn();
    const struct
    {
        const char *name;
        QString adminDn;
        QString adminPassword;
        // Empty means this test's own unit, which holds no person and so also serves the case of
        // no entry.
        QString baseDn;
        quint16 port;
        QtMsgType logType;
        QString logText;
        // Accounts the pass is expected to make besides the one that is there beforehand.
        int created;
    } cases[] = {
        {"wrong bind password", directory_test::rootDn(), QStringLiteral("wrong"), {}, 0, QtWarningMsg,
            QStringLiteral("Directory Server binding failure, DN: ") + directory_test::rootDn(), 0},
        {"no directory server", directory_test::rootDn(), directory_test::rootPassword(), {}, closedPort,
            QtDebugMsg,
            QStringLiteral("Directory Server communication failure, DN: ") + directory_test::rootDn(), 0},
        {"missing base DN", directory_test::rootDn(), directory_test::rootPassword(),
            QStringLiteral("ou=nowhere,dc=example,dc=org"), 0, QtWarningMsg,
            QStringLiteral(
                "Directory Server search ended with result NoSuchObject (32) after 0 entries, no user is "
                "suspended"),
            0},
        // slapd holds regular users to five entries: the five are applied all the same.
        {"size limit", alice, QStringLiteral("alice-pw"), SlapdServer::peopleDn(), 0, QtWarningMsg,
            QStringLiteral(
                "Directory Server search ended with result SizeLimitExceeded (4) after 5 entries, no user "
                "is suspended"),
            5},
        {"no entry", directory_test::rootDn(), directory_test::rootPassword(), {}, 0, QtWarningMsg,
            QStringLiteral("Directory Server search found no users under base DN ")
                + directory_test::ouDn(m_ou) + QStringLiteral(", no user is suspended"),
            0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TemporaryFolder folder;
        server_core_test::TestEngine testEngine(folder.filePath(QStringLiteral("storage")));
        Engine *caseEngine = testEngine.engine();
        // This user is in none of the answers, so a pass that took its answer for complete would
        // suspend it. Each case has a fresh engine, so the user starts out active every time.
        caseEngine->userEngine()->createUser(
            directory_test::directoryUser(caseEngine->userEngine()->nextUserId(), QStringLiteral("ghost")));
        directory_test::SyncOptions settings;
        settings.adminDn = c.adminDn;
        settings.adminPassword = c.adminPassword;
        DirectoryServerOptions options
            = directory_test::syncOptions(c.port == 0 ? s_slapd->plainPort() : c.port,
                c.baseDn.isEmpty() ? directory_test::ouDn(m_ou) : c.baseDn, settings);
        caseEngine->serverPropertyEngine()->setDirectoryServerOptions(options);

        test_support::LogCapture log;
        // The log capture stands before the synchroniser and the recorder follows with no turn of
        // the event loop between, so nothing of the pass is missed.
        DirectoryServerSynchronizer synchronizer(caseEngine, nullptr);
        directory_test::PassRecorder passes(&synchronizer);
        ASSERT_TRUE(passes.waitForPasses(1));

        EXPECT_TRUE(log.contains(c.logType, c.logText));
        const User ghost = caseEngine->userEngine()->userByUserName(QStringLiteral("ghost"));
        EXPECT_EQ(ghost.status(), UserStatus::Active);
        EXPECT_TRUE(ghost.properties().m_isUserFromDirectoryServer);
        // The one user made above plus the new ones: with the size limit that is 1 + 5 = 6,
        // although seven people are in the directory.
        EXPECT_EQ(caseEngine->userEngine()->allUsers().size(), 1 + c.created);
        // The bind password is never printed.
        for (const test_support::CapturedLogLine &line : log.lines())
            EXPECT_FALSE(line.text.contains(c.adminPassword)) << line.text.toStdString();
    }
}

TEST_F(DirectorySynchronizerTest, PassesAtStartOnEveryChangeAndEveryIntervalButNeverCloserThanTheMinimum)
{
    addEntries(directory_test::personLdif(m_ou, QStringLiteral("regular")));
    constexpr qint64 minimumMillis = 1000;
    // The timers fire up to about 50 ms off, and a loaded machine delays the recording of a
    // start; without the minimum the passes would come every 100 ms.
    constexpr qint64 slackMillis = 250;
    directory_test::SyncOptions settings;
    settings.intervalMillis = 100;
    setOptions(settings);
    startSynchronizer(minimumMillis);
    // Where the next pass's deadline lies right after a pass was started by the timer: never
    // beyond the interval (here the minimum) from then.
    GreenTimer *const nextPassTimer = serviceTimer();
    // The timer was picked before the event loop ran, while it was still the idle one of the two.
    ASSERT_NE(nextPassTimer, nullptr);
    QList<qint64> remainingAtTimedPasses;
    QObject deadlineProbe;
    // Qt calls slots in the order they were connected. The synchroniser's own slot came first and
    // has armed the timer again, so the time read here is that of the next deadline.
    QObject::connect(nextPassTimer, &GreenTimer::timeout, &deadlineProbe,
        [&] { remainingAtTimedPasses.append(nextPassTimer->remainingTime()); });
    // The first pass comes on the first timer tick: it has started when a timer of one
    // interval, started with the synchroniser, fires (passes held to the minimum would not).
    QObject probe;
    // Stays at -1 if the single shot does not fire, which keeps that apart from a pass that had
    // not started (0).
    int startsWhenTheIntervalEnded = -1;
    GreenTimer::singleShot(int(settings.intervalMillis), &probe,
        [&] { startsWhenTheIntervalEnded = int(m_passes->startMillis().size()); });

    ASSERT_TRUE(m_passes->waitForPasses(3));
    // Waiting was for three finished passes; a fourth start by now would mean that the minimum was
    // not kept.
    ASSERT_EQ(m_passes->startMillis().size(), 3);
    EXPECT_EQ(startsWhenTheIntervalEnded, 1);
    for (int i = 1; i < 3; ++i) {
        // With a minimum of 1000 ms and 250 ms of slack a gap has to be at least 750 ms, far above
        // the 100 ms that the interval alone would give.
        const qint64 gap = m_passes->startMillis().at(i) - m_passes->startMillis().at(i - 1);
        EXPECT_GE(gap, minimumMillis - slackMillis) << i;
    }
    // The second and third passes were started by the timer, each arming it for the next.
    ASSERT_GE(remainingAtTimedPasses.size(), 2);
    for (const qint64 remaining : remainingAtTimedPasses) {
        EXPECT_GE(remaining, 0);
        EXPECT_LE(remaining, minimumMillis);
    }
    EXPECT_FALSE(user(QStringLiteral("regular")).isNull());

    // Either flag off: no pass and no connection, also after the interval.
    for (const bool serverEnabled : {false, true}) {
        // The first round has the server off and the user sync on, the second the other way round.
        directory_test::SyncOptions off;
        off.isDirectoryServerEnabled = serverEnabled;
        off.isUserSyncEnabled = !serverEnabled;
        setOptions(off);
        const int passes = m_passes->count();
        // A connection is looked for as well, since an attempt that did not finish would not show
        // in the count of passes.
        const int accepted = directoryAcceptCount(s_slapd);
        // Longer than the minimum of 1000 ms, so a timer left armed by the earlier options would
        // fire within this time.
        test_support::runEventLoopFor(int(minimumMillis + 300));
        EXPECT_EQ(m_passes->count(), passes) << serverEnabled;
        EXPECT_EQ(directoryAcceptCount(s_slapd), accepted) << serverEnabled;
    }

    // A change starts a pass at once, and the next pass's deadline lies one interval after it,
    // or the minimum when the interval is shorter: on a clock read before the change and after
    // the deadline was read (a green timer's deadline lies up to 25 ms early, a millisecond of
    // rounding).
    const struct
    {
        qint64 interval;
        qint64 expected;
    } deadlines[] = {{100, minimumMillis}, {2500, 2500}, {3000000001, 3000000001}};
    // An interval of 100 is raised to 1000, one of 2500 is kept, and 3000000001 checks that a
    // value beyond the largest signed 32-bit number, 2147483647, is not cut short.
    for (const auto &d : deadlines) {
        directory_test::SyncOptions on;
        on.intervalMillis = d.interval;
        const int starts = int(m_passes->startMillis().size());
        QElapsedTimer clock;
        clock.start();
        setOptions(on);
        // Read with no turn of the event loop since the change, so the pass and the new deadline
        // must both have come from within setOptions.
        const qint64 remaining = nextPassTimer->remainingTime();
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(m_passes->startMillis().size(), starts + 1) << d.interval;
        EXPECT_LE(remaining, d.expected + 1) << d.interval;
        // The deadline was set at some point while the clock ran, so at most the elapsed time is
        // gone from it. For 2500 with 3 ms elapsed, the remaining time has to lie between 2471 and
        // 2501.
        EXPECT_GE(remaining, d.expected - elapsed - 25 - 1) << d.interval;
    }
    // The loop did not wait for the passes it started. They have to finish here, or they would be
    // counted in the checks that follow.
    ASSERT_TRUE(m_passes->waitForPasses(int(m_passes->startMillis().size())));

    // Intervals past 32 bits: a pass at once, then none for a long while.
    for (const qint64 interval : {qint64(3000000000), std::numeric_limits<qint64>::max()}) {
        directory_test::SyncOptions on;
        // Cut to 32 bits, 3000000000 would turn into -1294967296 and the largest 64-bit value into
        // -1, and a deadline taken from either would already have passed. Adding the current time
        // to the latter would overflow even 64 bits.
        on.intervalMillis = interval;
        const int passes = m_passes->count();
        // Started by the change itself, not by a timer: the pass has started by the time the
        // change is announced to a listener that came after the synchroniser.
        QObject listener;
        int startsWhenAnnounced = -1;
        QObject::connect(engine(), &Engine::engineEvent, &listener, [&](const EngineEvent &event) {
            // The type is checked before the cast, and then the property, because changes of other
            // server properties arrive as the same kind of event.
            if (event.type().value() == EngineEventType::ServerPropertyChangedEngineEvent
                && static_cast<const ServerPropertyChangedEngineEvent &>(event).serverProperty().type()
                    == ServerPropertyType::DirectoryServerOptions)
                startsWhenAnnounced = int(m_passes->startMillis().size());
        });
        setOptions(on);
        ASSERT_TRUE(m_passes->waitForPasses(passes + 1));
        ASSERT_EQ(m_passes->startMillis().size(), passes + 1);
        EXPECT_EQ(startsWhenAnnounced, passes + 1) << interval;
        // A deadline that had wrapped round would bring a second pass within this time.
        test_support::runEventLoopFor(int(minimumMillis + 300));
        EXPECT_EQ(m_passes->count(), passes + 1) << interval;
    }
}

// slapd stops answering right after the bind, with the search on its way, and then dies.
TEST(DirectorySynchronizerStopTest, ADirectoryServerLostDuringAPassSuspendsNobody)
{
    // A server of its own, because it is frozen and killed here, which the one shared by the other
    // tests would not survive.
    SlapdServer slapd;
    QString error;
    ASSERT_TRUE(slapd.start(slapdPeopleLdif({}) + directory_test::ouLdif(QStringLiteral("stop"))
            + directory_test::personLdif(QStringLiteral("stop"), QStringLiteral("present")),
        &error))
        << error.toStdString();
    test_support::TemporaryFolder folder;
    server_core_test::TestEngine testEngine(folder.filePath(QStringLiteral("storage")));
    Engine *engine = testEngine.engine();
    // A directory user without an entry, who would be suspended if the broken search passed for a
    // complete one.
    engine->userEngine()->createUser(
        directory_test::directoryUser(engine->userEngine()->nextUserId(), QStringLiteral("ghost")));
    engine->serverPropertyEngine()->setDirectoryServerOptions(
        directory_test::syncOptions(slapd.plainPort(), directory_test::ouDn(QStringLiteral("stop"))));

    test_support::LogCapture log;
    // Frozen before the synchroniser exists, so that the bind cannot be answered before the
    // handler below is connected.
    slapd.pause();
    DirectoryServerSynchronizer synchronizer(engine, nullptr);
    directory_test::PassRecorder passes(&synchronizer);
    // The system accepts the connection for the frozen slapd; the bind waits for an answer.
    DirectoryServerSession *session = nullptr;
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        session = synchronizer.findChild<DirectoryServerSession *>();
        return session != nullptr && session->ldapClient()->state() == LdapClient::Connected;
    }));
    bool bound = false;
    // Freezes slapd from within the signal that reports the bind, the earliest moment it is known,
    // so that the search gets no answer. The session is the context object, so the connection ends
    // with it.
    QObject::connect(session->ldapClient(), &LdapClient::stateChanged, session, [&] {
        if (session->ldapClient()->state() == LdapClient::Bound) {
            bound = true;
            slapd.pause();
        }
    });
    slapd.resume();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return bound; }));
    test_support::runEventLoopFor(200);
    // Silence alone has not ended the pass: it is still waiting for the search.
    EXPECT_EQ(passes.count(), 0);
    // The system closes the connections of a killed process, and that loss is what lets the pass
    // end.
    slapd.kill();

    ASSERT_TRUE(passes.waitForPasses(1));
    EXPECT_TRUE(log.contains(QtDebugMsg,
        QStringLiteral("Directory Server communication failure, DN: ") + directory_test::rootDn()));
    // The entry exists in the directory, so its absence here shows that the search really was cut
    // off before its answer was applied.
    EXPECT_TRUE(engine->userEngine()->userByUserName(QStringLiteral("present")).isNull());
    const User ghost = engine->userEngine()->userByUserName(QStringLiteral("ghost"));
    // The lost connection counts as an incomplete answer, so the absent user keeps both status and
    // origin mark.
    EXPECT_EQ(ghost.status(), UserStatus::Active);
    EXPECT_TRUE(ghost.properties().m_isUserFromDirectoryServer);
}
