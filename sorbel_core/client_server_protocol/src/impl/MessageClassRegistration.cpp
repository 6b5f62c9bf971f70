// The list of message classes: one line per class. A request whose refusal is answered by
// its response is entered with addAnsweredByOnRefusal; every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "ServerErrorEvent.h"
#include "diagnostics/ServerHealthRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"

namespace client_server_protocol_impl {

using namespace client_server_protocol;

void registerMessageClasses(MessageClassTable &table)
{
    // Protocol root
    table.add<ServerErrorEvent>();

    // Handshake, login and logout
    table.addAnsweredByOnRefusal<HandshakeRequest, HandshakeResponse>();
    table.add<HandshakeResponse>();
    table.addAnsweredByOnRefusal<InitConnectionRequest, InitConnectionResponse>();
    table.add<InitConnectionResponse>();
    table.addAnsweredByOnRefusal<LoginRequest, LoginResponse>();
    table.add<LoginResponse>();
    table.addAnsweredByOnRefusal<LogoutRequest, LogoutResponse>();
    table.add<LogoutResponse>();
    table.add<RenewWebApiAccessTokenRequest>();
    table.add<RenewWebApiAccessTokenResponse>();

    // Diagnostics
    table.add<ServerHealthRequest>();

    // The message families, each listed in a file of its own under registration/
    registerTextMessageMessageClasses(table);
    registerAttachmentMessageClasses(table);
    registerRoomMessageClasses(table);
    registerPermissionMessageClasses(table);
    registerUserMessageClasses(table);
    registerSessionMessageClasses(table);
    registerMediaMessageClasses(table);
    registerAdministrationMessageClasses(table);
}

} // namespace client_server_protocol_impl
