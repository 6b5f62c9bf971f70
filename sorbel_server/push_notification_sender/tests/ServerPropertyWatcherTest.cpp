/*
 * Checks which engine events a ServerPropertyWatcher passes on by recording each emission as a
 * "new/old" string of the Android flag. The test drives real setters and hand-made events through
 * the fixture's engine, then compares the whole record, so an extra, missing or reordered emission
 * fails it.
 */
#include "ServerPropertyWatcher.h"
#include "PushTestFixture.h"

#include "EngineEvent.h"
#include "EngineImpl.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "SmtpServerOptions.h"

#include "test_support/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An event that is no property change at all, used to show that the watcher ignores it.
class WatcherTestOtherEvent : public EngineEvent
{
public:
    WatcherTestOtherEvent()
        : EngineEvent(EngineEventType::UserCreatedEngineEvent)
    { }
};

} // namespace

using ServerPropertyWatcherTest = PushTestFixture;

// Only a change of the watched type is passed on, once per announcement, with the new and the
// old property; other property types, unchanged settings and other events emit nothing.
TEST_F(ServerPropertyWatcherTest, PassesOnChangesOfTheWatchedTypeOnly)
{
    ServerPropertyWatcher watcher(ServerPropertyType::ServerPushNotificationOptions, engine(), nullptr);
    QStringList seen;
    // The lambda runs directly inside the emission, so the record is complete without running the
    // event loop.
    QObject::connect(&watcher, &ServerPropertyWatcher::serverPropertyChanged,
        [&](const ServerPropertyChangedEngineEvent &event) {
            seen.append(QString::number(event.serverProperty()
                                            .toServerPushNotificationOptions()
                                            .isPushNotificationsEnabledForAndroid())
                + QLatin1Char('/')
                + (event.oldServerProperty().isNull()
                        ? QStringLiteral("none")
                        : QString::number(event.oldServerProperty()
                                              .toServerPushNotificationOptions()
                                              .isPushNotificationsEnabledForAndroid())));
        });

    setOptions(options(false, true));
    // Same options again: nothing changed, so no second entry may appear.
    setOptions(options(false, true));
    engine()->serverPropertyEngine()->setSmtpServerOptions(SmtpServerOptions());
    engine()->serverPropertyEngine()->setServerId(QByteArray::fromHex("0102"));
    emit engine()->engineEvent(WatcherTestOtherEvent());
    // This one has the right event class but carries a server id, so only the property type can
    // rule it out.
    emit engine()->engineEvent(ServerPropertyChangedEngineEvent(
        ServerProperty::fromServerId(QByteArray::fromHex("03")), ServerProperty()));
    setOptions(options(true, true));

    // The first change has no earlier property, hence "0/none"; the last turns Android from 0 to
    // 1, hence "1/0".
    EXPECT_EQ(seen, QStringList({"0/none", "1/0"}));
}
