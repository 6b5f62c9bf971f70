#pragma once

#include <QList>
#include <QString>

class ArgList;

namespace client_server_protocol_impl {

// Print forms of argument lists for the "Wrong args:" line.
class SecretArgsText
{
public:
    // The elements at the given positions (bulky data such as file chunks or images) show only
    // their kind and length; the others as the list's own print form shows them.
    static QString toString(const ArgList &args, const QList<int> &secretPositions);

    // For a class that carries a secret (a password, a session id, a token, a key, a
    // verification code): no text or bytes at all, wherever they sit, in nested lists too.
    // Every String, ByteArray and list of them shows only its kind and length. A malformed list
    // has its secret at any position, so no position can be trusted to hold only a name.
    static QString toStringWithoutTexts(const ArgList &args);
};

} // namespace client_server_protocol_impl
