/*
 * Derives a fixed-length handle from a session id by cutting its 20-byte SHA-1 digest to the first
 * 16 bytes.
 */
#include "core/UserSessionIdHash.h"

#include <QCryptographicHash>

namespace client_server_protocol {

namespace {

constexpr qsizetype UserSessionIdHashSize = 16;

} // namespace

QByteArray userSessionIdHash(const QByteArray &userSessionId)
{
    return QCryptographicHash::hash(userSessionId, QCryptographicHash::Sha1).left(UserSessionIdHashSize);
}

} // namespace client_server_protocol
