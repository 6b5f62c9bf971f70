#pragma once

#include <QByteArray>

namespace client_server_protocol {

// The public handle of a user session: the first 16 bytes of the SHA-1 digest of its id.
QByteArray userSessionIdHash(const QByteArray &userSessionId);

} // namespace client_server_protocol
