#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace client_server_protocol_impl {

// The byte form of a user profile (the UserProperties record) as requests from peers carry
// it. Reading a profile builds one text for every entry of its text lists (phone numbers,
// e-mail addresses, profile links, postal addresses), and an empty entry takes four bytes on
// the wire but tens of bytes and a fair share of a microsecond once read: what a request may
// carry is bounded before it is read.
class UserProfileBytes
{
public:
    // The most bytes of the profile of one account: a few names and short texts, some list
    // entries and the personal permissions take a few hundred bytes.
    static constexpr qsizetype MaxSize = 64 * 1024;

    // The entries of the text lists of a profile, counted without building them; 0 for bytes
    // that are no argument list (they read as the default profile).
    static qsizetype textCount(const QByteArray &bytes);
};

} // namespace client_server_protocol_impl
