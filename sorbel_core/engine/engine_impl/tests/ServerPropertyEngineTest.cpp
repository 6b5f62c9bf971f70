/*
 * Checks how server-wide settings are read, written and announced. A getter answers from the
 * stored row, or with a default when there is none; a setter compares with the stored property
 * and, on a difference, writes the row and sends an event that holds the new and the previous
 * property. The tests therefore count events as well as compare values, and read the
 * SERVER_PROPERTY rows after finishTurn(). Two tests also cover what the engine keeps in memory or
 * creates on demand: the permission layers and the server id.
 */
#include "ServerPropertyEngine.h"
#include "EngineTestFixture.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyDao.h"
#include "StorageImpl.h"

#include "test_support/EventLoopWaiter.h"

namespace {

class ServerPropertyEngineTest : public EngineTestFixture
{
protected:
    ServerPropertyEngine *properties() const { return engine()->serverPropertyEngine(); }

    // hex() in SQLite gives upper-case digits and QByteArray::toHex() lower-case ones, so expected
    // rows are converted with toUpper().
    QStringList committedProperties()
    {
        return committedRows("SELECT TYPE, hex(DATA) FROM SERVER_PROPERTY ORDER BY 1");
    }
};

TEST_F(ServerPropertyEngineTest, AnEmptyDatabaseGivesTheDefaults)
{
    EXPECT_EQ(properties()->basicGlobalPermissions(), GlobalPermissions::allGranted());
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_EQ(properties()->basicPrivateRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_TRUE(properties()->webApiAccessTokens().userIdToTokenMap().isEmpty());
    EXPECT_EQ(properties()->serverPushNotificationOptions(), ServerPushNotificationOptions::defaultOptions());
    EXPECT_EQ(properties()->directoryServerOptions(), DirectoryServerOptions::defaultOptions());
    EXPECT_EQ(properties()->smtpServerOptions(), SmtpServerOptions::defaultOptions());
    EXPECT_EQ(properties()->userSelfRegistrationOptions(), UserSelfRegistrationOptions::defaultOptions());
    // The certificate options have no default to fall back on and read as null, unlike the web
    // client options below, which are never null here and have both switches on.
    EXPECT_TRUE(properties()->selfSignedSslCertificateOptions().isNull());
    const WebClientOptions webClientOptions = properties()->webClientOptions();
    EXPECT_FALSE(webClientOptions.isNull());
    EXPECT_TRUE(webClientOptions.isWebApiEnabled());
    EXPECT_TRUE(webClientOptions.isWebClientEnabled());
    // Reading writes nothing.
    EXPECT_TRUE(m_events.records().isEmpty());
    // The turn has to end before the table is read; otherwise a default written by a getter could
    // still be uncommitted and go unnoticed.
    finishTurn();
    EXPECT_TRUE(committedProperties().isEmpty());
}

TEST_F(ServerPropertyEngineTest, AStoredInheritedItemReadsGranted)
{
    // Items left at Inherited come back as granted, while the one Denied item is kept. The
    // expected value is therefore allGranted() with only that item changed.
    RoomPermissions stored; // all Inherited
    stored.item(3) = PermissionState::Denied;
    properties()->setBasicPublicRoomPermissions(stored);
    GlobalPermissions storedGlobal;
    storedGlobal.item(6) = PermissionState::Denied;
    properties()->setBasicGlobalPermissions(storedGlobal);

    RoomPermissions expected = RoomPermissions::allGranted();
    expected.item(3) = PermissionState::Denied;
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), expected);
    // Public and private room permissions are separate properties, so setting one leaves the other
    // at its default.
    EXPECT_EQ(properties()->basicPrivateRoomPermissions(), RoomPermissions::allGranted());
    GlobalPermissions expectedGlobal = GlobalPermissions::allGranted();
    expectedGlobal.item(6) = PermissionState::Denied;
    EXPECT_EQ(properties()->basicGlobalPermissions(), expectedGlobal);
}

TEST_F(ServerPropertyEngineTest, OnlyAChangeIsWrittenAndAnnounced)
{
    // The comparison is with the stored property, not with what the getter returns: before the
    // first call the getter already gives these options, but there is no row yet.
    const SmtpServerOptions first = SmtpServerOptions::defaultOptions();
    const SmtpServerOptions second(
        "smtp.example.org", 465, "mailer", "pw", "server@example.org", "Server", true, false);

    properties()->setSmtpServerOptions(first); // the first setting, equal to the default, is written
    properties()->setSmtpServerOptions(first);
    properties()->setSmtpServerOptions(second);
    properties()->setSmtpServerOptions(second);

    // Four calls give two events. The assertion stops the test here on a wrong count, since the
    // at() calls below need both records.
    ASSERT_EQ(m_events.records().size(), 2);
    const ServerProperty firstProperty = ServerProperty::fromSmtpServerOptions(first);
    const ServerProperty secondProperty = ServerProperty::fromSmtpServerOptions(second);
    // The previous value in the first event is a null property, not the default, because nothing
    // was stored. The second event carries the first property as its previous value.
    EXPECT_EQ(m_events.records().at(0).text,
        ServerPropertyChangedEngineEvent(firstProperty, ServerProperty()).toString());
    EXPECT_EQ(m_events.records().at(1).text,
        ServerPropertyChangedEngineEvent(secondProperty, firstProperty).toString());
    EXPECT_EQ(properties()->smtpServerOptions(), second);
    finishTurn();
    // The second value replaces the first in the same row, so one row of type 9 is left.
    EXPECT_EQ(committedProperties(),
        QStringList {"9|" + QString::fromLatin1(secondProperty.data().toHex().toUpper())});
}

// The permission layers are decoded once and kept: a change is read back at once, and a turn
// that the database rolled back, or an emptied cache, gives the stored layers again.
TEST_F(ServerPropertyEngineTest, KeptPermissionLayersFollowChangesAndRollbacks)
{
    RoomPermissions first = RoomPermissions::allGranted();
    first.item(2) = PermissionState::Denied;
    properties()->setBasicPublicRoomPermissions(first);
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), first);
    // Commits the first layer, which makes it the state that the later rollback returns to.
    finishTurn();

    RoomPermissions second = first;
    second.item(4) = PermissionState::Denied;
    GlobalPermissions global = GlobalPermissions::allGranted();
    global.item(1) = PermissionState::Denied;
    properties()->setBasicPublicRoomPermissions(second);
    properties()->setBasicGlobalPermissions(global);
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), second);
    EXPECT_EQ(properties()->basicGlobalPermissions(), global);
    // Sent straight to the database, so the engine is not told: the second layer and the global
    // permissions are gone from storage while the engine has just read both back.
    storageImpl()->database()->exec("ROLLBACK"); // as SQLite does by itself on a full disk
    test_support::runEventLoopFor(50); // the turn's end finds the transaction gone
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), first);
    // The global permissions were set only in the lost turn, so they return to the default and not
    // to an earlier value.
    EXPECT_EQ(properties()->basicGlobalPermissions(), GlobalPermissions::allGranted());

    // The row is deleted past the engine as well, so the kept layer has to be dropped through
    // clearStorageCache() before the default can show.
    storageImpl()->database()->exec("DELETE FROM SERVER_PROPERTY");
    engine()->clearStorageCache();
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), RoomPermissions::allGranted());
}

// Listeners read the new value back within the event.
TEST_F(ServerPropertyEngineTest, ListenersSeeTheNewValue)
{
    QList<WebClientOptions> seen;
    QObject::connect(engine(), &Engine::engineEvent, engine(),
        [this, &seen](const EngineEvent &) { seen.append(properties()->webClientOptions()); });
    // The listener calls the getter while the setter is still running, so the value must be in
    // place before the event is sent. A single entry with the client switched off proves both.
    properties()->setWebClientOptions(WebClientOptions(true, false));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen.first().isWebClientEnabled());
}

TEST_F(ServerPropertyEngineTest, TheServerIdIsMadeOnceAndReset)
{
    // The first read creates the id, stores it and announces it with a null previous value; the
    // second read returns the same bytes and adds no event.
    const QByteArray serverId = properties()->serverId();
    EXPECT_EQ(serverId.size(), 16);
    EXPECT_EQ(properties()->serverId(), serverId);
    ASSERT_EQ(m_events.records().size(), 1);
    EXPECT_EQ(m_events.records().first().text,
        ServerPropertyChangedEngineEvent(ServerProperty::fromServerId(serverId), ServerProperty())
            .toString());

    // Reset and the read after it add one event between them, bringing the total to 2.
    properties()->resetServerId();
    const QByteArray newServerId = properties()->serverId();
    EXPECT_EQ(newServerId.size(), 16);
    EXPECT_NE(newServerId, serverId);
    EXPECT_EQ(m_events.records().size(), 2);

    // Setting the id that is already stored is no change, so the count stays at 2.
    properties()->setServerId(newServerId);
    EXPECT_EQ(m_events.records().size(), 2);
    finishTurn();
    EXPECT_EQ(committedProperties(),
        QStringList {
            "11|" + QString::fromLatin1(ServerProperty::fromServerId(newServerId).data().toHex().toUpper())});
}

} // namespace
