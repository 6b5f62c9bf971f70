#pragma once

#include <QList>
#include <QString>

class ArgList;

namespace client_server_protocol_impl {

// The print form of an argument list in which the elements at the given positions (a
// password, a session id, a token, a key) show only their kind and length.
class SecretArgsText
{
public:
    static QString toString(const ArgList &args, const QList<int> &secretPositions);
};

} // namespace client_server_protocol_impl
