#include "listener/TcpSocketProtocolResolver.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <vector>

#include <sys/socket.h>
#include <unistd.h>

// The look at an accepted descriptor before any socket is made of it: what has come decides
// whether it is closed at once (bytes that begin no protocol, however few, or a peer gone
// without a byte), kept as one that has shown bytes, or kept as a silent one; the bytes stay
// for the socket to read.
TEST(TcpListenerFirstLookTest, WhatHasComeDecidesTheFirstLookAndStaysUnread)
{
    using FirstLook = TcpSocketProtocolResolver::FirstLook;
    struct Case
    {
        const char *name;
        QByteArray sent;
        bool peerEnds;
        FirstLook look;
    };
    const std::vector<Case> cases = {
        {"nothing yet", QByteArray(), false, FirstLook::NothingYet},
        {"gone without a byte", QByteArray(), true, FirstLook::Gone},
        {"eight bytes of no protocol", QByteArray("\x01\x02junk!!"), false, FirstLook::Junk},
        {"junk, then the end", QByteArray("HELLO WORLD"), true, FirstLook::Junk},
        {"a TLS ClientHello's head",
            QByteArray::fromHex("160301020001"
                                "0001fc"),
            false, FirstLook::BytesShown},
        {"the frame magic", QByteArray("REDODED:"), false, FirstLook::BytesShown},
        {"a request line", QByteArray("OPTIONS * HTTP/1.1\r\n"), false, FirstLook::BytesShown},
        {"fewer than eight bytes", QByteArray("GE"), false, FirstLook::BytesShown},
        {"a TLS record's first byte", QByteArray("\x16"), false, FirstLook::BytesShown},
        {"the start of the frame magic", QByteArray("REDO"), false, FirstLook::BytesShown},
        {"a method and more, fewer than eight bytes", QByteArray("PUT /"), false, FirstLook::BytesShown},
        // The first byte already rules most junk out, however few bytes have come.
        {"one byte of no protocol", QByteArray("Z"), false, FirstLook::Junk},
        {"fewer than eight bytes of no protocol, then the end", QByteArray("zz"), true, FirstLook::Junk},
        {"a method's start gone wrong", QByteArray("GEX"), false, FirstLook::Junk},
        {"a TLS record that is no ClientHello", QByteArray("\x16\x03\x01\x00\x05\x02", 6), false,
            FirstLook::Junk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        if (!c.sent.isEmpty()) {
            ASSERT_EQ(::write(pair[1], c.sent.constData(), size_t(c.sent.size())), c.sent.size());
        }
        if (c.peerEnds) {
            ASSERT_EQ(::shutdown(pair[1], SHUT_WR), 0);
        }
        EXPECT_EQ(TcpSocketProtocolResolver::lookAtFirstBytes(pair[0]), c.look);
        // Nothing was taken: the whole of what was sent is still there.
        QByteArray left(c.sent.size() + 1, '\0');
        const ssize_t read = ::recv(pair[0], left.data(), size_t(left.size()), MSG_DONTWAIT);
        EXPECT_EQ(QByteArray(left.constData(), qMax<ssize_t>(read, 0)), c.sent);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A ClientHello's handshake is under way only once its whole first record has come (its length
// is in the record's header); a header that announces more than a record may carry is the TLS
// layer's to refuse at once.
TEST(TcpListenerFirstLookTest, AClientHelloCountsOnceItsFirstRecordIsWhole)
{
    struct Case
    {
        const char *name;
        QByteArray head;
        qint64 available;
        TcpSocketProtocol protocol;
    };
    const QByteArray header160 = QByteArray::fromHex("16030100a0");
    const std::vector<Case> cases = {
        {"part of the header", header160.first(4), 4, TcpSocketProtocol::Undefined},
        {"the header and part of the record", header160, 8, TcpSocketProtocol::Undefined},
        {"one byte short", header160, 164, TcpSocketProtocol::Undefined},
        {"the whole record", header160, 165, TcpSocketProtocol::SslClientHello},
        {"more than the record", header160, 400, TcpSocketProtocol::SslClientHello},
        {"a record longer than allowed", QByteArray::fromHex("1603014001"), 8,
            TcpSocketProtocol::SslClientHello},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TcpSocketProtocolResolver::resolveClientHello(c.head, c.available), c.protocol);
    }
}

// A whole ClientHello record that has come by accept is a handshake about to begin (its place
// gives way last); a part of one, a header that announces more than a record may carry, or
// another protocol is not. The bytes stay for the socket to read.
TEST(TcpListenerFirstLookTest, AWholeClientHelloIsSeenAtAccept)
{
    // A record of 9 bytes: a ClientHello's handshake header and five bytes of its body.
    const QByteArray whole = QByteArray::fromHex("1603010009"
                                                 "01000005"
                                                 "0303000000");
    struct Case
    {
        const char *name;
        QByteArray sent;
        bool isWhole;
    };
    const std::vector<Case> cases = {
        {"a whole record", whole, true},
        {"a whole record and more", whole + QByteArray("more"), true},
        {"all but its last byte", whole.chopped(1), false},
        {"its header alone", whole.left(5), false},
        {"a record's first byte", whole.left(1), false},
        {"a header longer than a record may be",
            QByteArray::fromHex("1603014001"
                                "01003ffd")
                + QByteArray(16384, 'x') + QByteArray("xx"),
            false},
        {"a TLS record that is no ClientHello",
            QByteArray::fromHex("1603010009"
                                "02000005"
                                "0303000000"),
            false},
        {"a request head", QByteArray("GET / HTTP/1.1\r\n\r\n"), false},
        {"nothing", QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        if (!c.sent.isEmpty()) {
            ASSERT_EQ(::write(pair[1], c.sent.constData(), size_t(c.sent.size())), c.sent.size());
        }
        EXPECT_EQ(TcpSocketProtocolResolver::showsWholeClientHello(pair[0]), c.isWhole);
        QByteArray left(c.sent.size() + 1, '\0');
        const ssize_t read = ::recv(pair[0], left.data(), size_t(left.size()), MSG_DONTWAIT);
        EXPECT_EQ(QByteArray(left.constData(), qMax<ssize_t>(read, 0)), c.sent);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}
