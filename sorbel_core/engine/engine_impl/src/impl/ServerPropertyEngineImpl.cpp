/*
 * Gives typed access to server settings, each stored as one property found by its type. The
 * setters encode their value and pass it to setServerProperty, which ignores an unchanged value,
 * writes a changed one and announces it with the old one beside it. Most getters read and decode
 * the property on each call; the three permission layers are kept decoded until the next change.
 * Several option getters answer with defaults when nothing is stored, and serverId may create and
 * store its value on first use.
 */
#include "ServerPropertyEngineImpl.h"

#include "Engine.h"
#include "EngineUtil.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyDao.h"
#include "Storage.h"

#include "prime/RandomUtil.h"

namespace engine_impl {

ServerPropertyEngineImpl::ServerPropertyEngineImpl(Storage *storage, Engine *engine)
    : ServerPropertyEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

// Gives a null property when none of this type is stored; the callers decide what that means for
// their setting.
ServerProperty ServerPropertyEngineImpl::storedServerProperty(ServerPropertyType::Value type)
{
    return m_storage->serverPropertyDao()->selectServerPropertyByType(ServerPropertyType(type));
}

void ServerPropertyEngineImpl::setServerProperty(const ServerProperty &serverProperty)
{
    // Read before the write, both to see whether anything changes and to give the event the old
    // value. On a first setting the old value is a null property.
    const ServerProperty oldServerProperty
        = m_storage->serverPropertyDao()->selectServerPropertyByType(serverProperty.type());
    // An equal value ends here: nothing is written, no event goes out and the decoded permissions
    // stay.
    if (oldServerProperty == serverProperty)
        return;
    // Dropped before the write: a write that throws may still have changed the stored row.
    dropDecodedPermissionLayers();
    m_storage->serverPropertyDao()->insertOrReplaceServerProperty(serverProperty);
    ServerPropertyChangedEngineEvent event(serverProperty, oldServerProperty);
    emit engineEvent(event);
}

// All three layers go whatever property has changed, so no type has to be matched here. The price
// is one more read and decoding for each layer when it is next asked for.
void ServerPropertyEngineImpl::dropDecodedPermissionLayers()
{
    m_basicGlobalPermissions.reset();
    m_basicPublicRoomPermissions.reset();
    m_basicPrivateRoomPermissions.reset();
}

// The permission layers decode a missing property, and an Inherited item, as Granted.

GlobalPermissions ServerPropertyEngineImpl::basicGlobalPermissions()
{
    // An empty optional means not decoded yet. The result for a missing property is kept as well,
    // so it is not looked up again on each call. Writes have to go through setServerProperty: a
    // row changed in any other way stays unseen until the layers are next dropped.
    if (!m_basicGlobalPermissions)
        m_basicGlobalPermissions
            = storedServerProperty(ServerPropertyType::BasicGlobalPermissions).toBasicGlobalPermissions();
    return *m_basicGlobalPermissions;
}

// The new value is not put into the kept copy. The next getter decodes it from storage, so what is
// read is what was really stored.
void ServerPropertyEngineImpl::setBasicGlobalPermissions(const GlobalPermissions &permissions)
{
    setServerProperty(ServerProperty::fromBasicGlobalPermissions(permissions));
}

// Kept apart from the private-room layer, so that each is read only when first asked for.
RoomPermissions ServerPropertyEngineImpl::basicPublicRoomPermissions()
{
    if (!m_basicPublicRoomPermissions)
        m_basicPublicRoomPermissions = storedServerProperty(ServerPropertyType::BasicPublicRoomPermissions)
                                           .toBasicPublicRoomPermissions();
    return *m_basicPublicRoomPermissions;
}

void ServerPropertyEngineImpl::setBasicPublicRoomPermissions(const RoomPermissions &permissions)
{
    setServerProperty(ServerProperty::fromBasicPublicRoomPermissions(permissions));
}

// Returned by value, so a caller that changes its copy leaves the kept layer as it is.
RoomPermissions ServerPropertyEngineImpl::basicPrivateRoomPermissions()
{
    if (!m_basicPrivateRoomPermissions)
        m_basicPrivateRoomPermissions = storedServerProperty(ServerPropertyType::BasicPrivateRoomPermissions)
                                            .toBasicPrivateRoomPermissions();
    return *m_basicPrivateRoomPermissions;
}

void ServerPropertyEngineImpl::setBasicPrivateRoomPermissions(const RoomPermissions &permissions)
{
    setServerProperty(ServerProperty::fromBasicPrivateRoomPermissions(permissions));
}

WebApiAccessTokens ServerPropertyEngineImpl::webApiAccessTokens()
{
    // No tokens when nothing is stored.
    return storedServerProperty(ServerPropertyType::WebApiAccessTokens).toWebApiAccessTokens();
}

// Replaces the whole set of tokens. To add or remove one, a caller reads the set, changes it and
// passes all of it back.
void ServerPropertyEngineImpl::setWebApiAccessTokens(const WebApiAccessTokens &tokens)
{
    setServerProperty(ServerProperty::fromWebApiAccessTokens(tokens));
}

ServerPushNotificationOptions ServerPropertyEngineImpl::serverPushNotificationOptions()
{
    const ServerProperty property = storedServerProperty(ServerPropertyType::ServerPushNotificationOptions);
    // Tells a setting never stored from a stored one. The defaults are returned without being
    // written, so they follow the program until somebody sets the options.
    if (property.isNull())
        return ServerPushNotificationOptions::defaultOptions();
    return property.toServerPushNotificationOptions();
}

void ServerPropertyEngineImpl::setServerPushNotificationOptions(const ServerPushNotificationOptions &options)
{
    setServerProperty(ServerProperty::fromServerPushNotificationOptions(options));
}

DirectoryServerOptions ServerPropertyEngineImpl::directoryServerOptions()
{
    const ServerProperty property = storedServerProperty(ServerPropertyType::DirectoryServerOptions);
    if (property.isNull())
        return DirectoryServerOptions::defaultOptions();
    return property.toDirectoryServerOptions();
}

// Storing the defaults explicitly fixes them: from then on the getter finds a property and no
// longer asks for the defaults.
void ServerPropertyEngineImpl::setDirectoryServerOptions(const DirectoryServerOptions &options)
{
    setServerProperty(ServerProperty::fromDirectoryServerOptions(options));
}

// Not kept decoded, so a change is seen by the very next call; a caller that needs several fields
// should read the options once.
SmtpServerOptions ServerPropertyEngineImpl::smtpServerOptions()
{
    const ServerProperty property = storedServerProperty(ServerPropertyType::SmtpServerOptions);
    if (property.isNull())
        return SmtpServerOptions::defaultOptions();
    return property.toSmtpServerOptions();
}

void ServerPropertyEngineImpl::setSmtpServerOptions(const SmtpServerOptions &options)
{
    setServerProperty(ServerProperty::fromSmtpServerOptions(options));
}

UserSelfRegistrationOptions ServerPropertyEngineImpl::userSelfRegistrationOptions()
{
    const ServerProperty property = storedServerProperty(ServerPropertyType::UserSelfRegistrationOptions);
    if (property.isNull())
        return UserSelfRegistrationOptions::defaultOptions();
    return property.toUserSelfRegistrationOptions();
}

// The options are stored as one property, so a change to a single field still means passing the
// complete record.
void ServerPropertyEngineImpl::setUserSelfRegistrationOptions(const UserSelfRegistrationOptions &options)
{
    setServerProperty(ServerProperty::fromUserSelfRegistrationOptions(options));
}

// A getter that may write: outside a GUI application the first call without a stored id makes one,
// stores it and so emits a change event. Later calls find it and return the same bytes.
QByteArray ServerPropertyEngineImpl::serverId()
{
    const QByteArray storedServerId = storedServerProperty(ServerPropertyType::ServerId).toServerId();
    // A GUI application gets the empty id back and stores nothing, so merely asking there does not
    // create an identity.
    if (!storedServerId.isEmpty() || EngineUtil::isGuiApplication())
        return storedServerId;
    // The first caller fixes the server's id for good.
    const QByteArray newServerId = RandomUtil::randomBytes(serverIdSize);
    setServerProperty(ServerProperty::fromServerId(newServerId));
    return newServerId;
}

// Replaces the id at once. An empty stored id counts as none in serverId().
void ServerPropertyEngineImpl::setServerId(const QByteArray &serverId)
{
    setServerProperty(ServerProperty::fromServerId(serverId));
}

// Draws a new random id whether or not one is stored, in a GUI application too. The change event
// carries the old id beside the new one.
void ServerPropertyEngineImpl::resetServerId()
{
    setServerProperty(ServerProperty::fromServerId(RandomUtil::randomBytes(serverIdSize)));
}

SelfSignedSslCertificateOptions ServerPropertyEngineImpl::selfSignedSslCertificateOptions()
{
    // A null record (no certificate, no key) when nothing is stored.
    return storedServerProperty(ServerPropertyType::SelfSignedSslCertificateOptions)
        .toSelfSignedSslCertificateOptions();
}

// The record is written as a whole, so its parts cannot be replaced separately and come to differ
// in age.
void ServerPropertyEngineImpl::setSelfSignedSslCertificateOptions(
    const SelfSignedSslCertificateOptions &options)
{
    setServerProperty(ServerProperty::fromSelfSignedSslCertificateOptions(options));
}

WebClientOptions ServerPropertyEngineImpl::webClientOptions()
{
    const ServerProperty property = storedServerProperty(ServerPropertyType::WebClientOptions);
    if (property.isNull())
        return WebClientOptions::defaultOptions();
    return property.toWebClientOptions();
}

// Setting the same options again has no effect, so a listener hears only of real changes.
void ServerPropertyEngineImpl::setWebClientOptions(const WebClientOptions &options)
{
    setServerProperty(ServerProperty::fromWebClientOptions(options));
}

} // namespace engine_impl
