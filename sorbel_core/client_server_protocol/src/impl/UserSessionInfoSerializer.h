#pragma once

#include "UserSessionInfo.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

// The byte forms of a user session summary and of a list of them inside message
// arguments; a null summary is zero bytes.
class UserSessionInfoSerializer
{
public:
    static QByteArray toByteArray(const UserSessionInfo &info);
    // True and the summary in *out on success; false (after one Critical line) on
    // malformed bytes, *out unchanged.
    static bool fromByteArray(const QByteArray &bytes, UserSessionInfo *out);

    static QByteArray toByteArray(const UserSessionInfoList &infos);
    static bool fromByteArray(const QByteArray &bytes, UserSessionInfoList *out);
};

} // namespace client_server_protocol_impl
