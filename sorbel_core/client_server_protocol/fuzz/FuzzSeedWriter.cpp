// Writes the fuzzers' seed corpora. The decoder's: the wire forms of the sample messages of
// the tests, plain and compressed, the malformed inputs of the decoder's failure table and
// inputs crafted to be expensive (tiny elements behind pre-login types, long type lists).
// The payload readers': one byte choosing the reader, then a byte form that reader accepts.

#include "SampleMessages.h"
#include "core/NetworkMessageType.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/OldSorbelAudioFrameSerializer.h"
#include "impl/SorbelAudioFrameSerializer.h"
#include "impl/SorbelServerHealthSerializer.h"
#include "impl/SorbelVideoFrameSerializer.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "impl/UserSessionInfoSerializer.h"
#include "serialization/ArgList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// The file is named after the SHA-1 of its content, so equal seeds share one file and a second run
// overwrites files instead of adding more. flush() is part of the result because QFile buffers
// writes, and a full disk may show only there.
bool writeSeed(const QDir &folder, const QByteArray &bytes)
{
    const QString name
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Builds a frame by hand: the type as two bytes, low byte first, then the arguments. Type 0x0105
// gives 05 01. A compressed frame has the mark 00 7f in front, and its arguments go through
// qCompress(), which puts their inflated length in four bytes before the zlib data. The type
// itself stays uncompressed.
QByteArray craftedFrame(quint16 type, const ArgList &args, bool compressed)
{
    QByteArray frame;
    if (compressed) {
        frame.append(char(0x00)).append(char(0x7f));
    }
    frame.append(char(type & 0xff)).append(char(type >> 8));
    return frame + (compressed ? qCompress(args.toByteArray(), 9) : args.toByteArray());
}

QList<QByteArray> craftedDecoderSeeds()
{
    using client_server_protocol::NetworkMessageType;
    QList<QByteArray> seeds;
    for (quint16 type : {quint16(NetworkMessageType::LoginRequest),
             quint16(NetworkMessageType::LogoutRequest), quint16(NetworkMessageType::HandshakeRequest),
             quint16(NetworkMessageType::InitConnectionRequest)}) {
        ArgList tiny;
        tiny.appendInt32(1);
        tiny.appendString(QStringLiteral("anna"));
        // Equal elements compress very well, so a short frame carries 70002 arguments: the number,
        // the name and these.
        for (int i = 0; i < 70000; ++i) {
            tiny.appendBool(true);
        }
        seeds << craftedFrame(type, tiny, true);
    }
    for (int count : {16, 4096, 4097, 100000}) {
        QList<qint16> codes(count);
        for (int i = 0; i < count; ++i) {
            // The codes count down, from 16 to 1 in the shortest list. In the longest, values
            // beyond the range of qint16 wrap, so it starts at -31072 (100000 - 65536 - 65536),
            // and codes repeat after 65536 entries.
            codes[i] = qint16(count - i);
        }
        ArgList handshake;
        handshake.appendInt32(1);
        handshake.appendInt32(21);
        handshake.appendString(QStringLiteral("host"));
        handshake.appendUInt16(443);
        handshake.appendInt16List(codes);
        // Only the list of 16 goes out plain; the longer ones are compressed.
        seeds << craftedFrame(quint16(NetworkMessageType::HandshakeRequest), handshake, count > 16);
    }
    // Compressed twice: the mark, the mark again as the type, then a body that inflates to a
    // compressed message (a ping, and one whose arguments inflate to the most a client may
    // send). Refused from the second mark on, before anything is inflated.
    ArgList ping;
    ping.appendInt32(2);
    ping.appendInt64(0);
    ping.appendInt16(0);
    ArgList large;
    large.appendInt32(2);
    // 8388544 zero bytes, 64 short of 8 MiB, which leaves room for the number before them and for
    // the encoding of both arguments.
    large.appendByteArray(QByteArray(8 * 1024 * 1024 - 64, '\0'));
    for (const ArgList &args : {ping, large}) {
        const QByteArray inner = craftedFrame(quint16(NetworkMessageType::TcpPingRequest), args, true);
        // inner is the mark, the type and the compressed arguments. mid(2) drops its mark, which
        // the second 007f puts back outside the compressed part: that mark followed by the
        // inflated body is inner again.
        seeds << QByteArray::fromHex("007f007f") + qCompress(inner.mid(2), 9);
    }
    return seeds;
}

// Each seed comes from the serializer that belongs to its reader, so mutation starts from bytes in
// the right form. The number in front must stay the one by which that reader is chosen, and must
// fit in one byte.
QList<QByteArray> payloadSeeds()
{
    using namespace client_server_protocol_impl;
    const UserToRoomRelation relation(3, 4, UserToRoomRelationProperties());
    // Every collection in the chart has at least one entry; with empty ones the seed would not
    // lead into the reading of their elements.
    const UsersToRoomsChart chart(
        9, {{1, 100}, {2, 200}}, {{4, 400}}, UserToRoomRelationSet(QList<UserToRoomRelation> {relation}));
    const QList<std::pair<int, QByteArray>> seeds = {
        {9,
            UserSessionInfoSerializer::toByteArray(UserSessionInfoList {
                UserSessionInfo(QByteArray(16, 'h'), 1700000000000, 0x7f000001, ClientType::Android)})},
        {10, SorbelServerHealthSerializer::toByteArray(SorbelServerHealth())},
        {11, OldSorbelAudioFrameSerializer::toByteArray(OldSorbelAudioFrame(QByteArray("abc"), 7, 5))},
        {12, SorbelAudioFrameSerializer::toByteArray(SorbelAudioFrame(QByteArray("opus"), 513, 70000))},
        {13,
            SvcVideoFrameSerializer::toByteArray(SvcVideoFrame(
                9, true, {SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray("a"))}, QSize(1280, 720)))},
        {14,
            SorbelVideoFrameSerializer::toByteArray(SorbelVideoFrame(VideoCodingFormat::AV1,
                QByteArray("frame"), 2, true, 40, 1000, 960, QSize(1, 90000), QByteArray("aux")))},
        {15, NetworkMessageUtil::toByteArray(QMap<qint64, QByteArray> {{1, "a"}, {2, "bb"}})},
        {16, NetworkMessageUtil::toByteArray(QMap<qint64, qint64> {{1, 100}, {2, 200}})},
        {18, NetworkMessageUtil::toByteArray(EntityPageList {EntityPage(1, 50, QByteArray(20, '\x01'))})},
        {20, NetworkMessageUtil::toByteArray(chart)},
    };
    QList<QByteArray> result;
    for (const auto &[selector, bytes] : seeds) {
        result << QByteArray(1, char(selector)) + bytes;
    }
    return result;
}

} // namespace

// Returns 2 for a wrong number of arguments and 1 when a folder or a seed cannot be written. It
// stops at the first failure, and seeds written before that stay in the folder.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2 && arguments.size() != 3) {
        QTextStream(stderr)
            << "usage: client_server_protocol_fuzz_seeds <decoder corpus folder> [<payload corpus folder>]\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    // mkpath(".") creates the folder itself with its missing parents, and also succeeds when it
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        return 1;
    }
    QList<QByteArray> seeds;
    for (const auto &samples : {sampleMessages(), largeSampleMessages()}) {
        for (const auto &message : samples) {
            // The argument only allows compression. If a message is encoded the same way both
            // times, the two seeds end up as one file.
            seeds << message->toByteArray(false) << message->toByteArray(true);
        }
    }
    // Short and malformed inputs, kept as raw hex because the encoder would not produce them.
    // "07", for one, is only half of a two-byte type.
    for (const char *hex : {"", "07", "007f", "007f007f", "0000", "0500", "ffff0605000000", "9f00",
             "9f0006050000", "007fa00004000001", "007fa000000000090102030405060708"}) {
        seeds << QByteArray::fromHex(hex);
    }
    seeds << craftedDecoderSeeds();
    for (const QByteArray &seed : seeds) {
        if (!writeSeed(folder, seed)) {
            return 1;
        }
    }
    // The payload seeds need a folder of their own: they begin with a reader's number, where a
    // decoder seed begins with a type or the compression mark.
    if (arguments.size() == 3) {
        QDir payloadFolder(arguments.at(2));
        if (!payloadFolder.mkpath(QStringLiteral("."))) {
            return 1;
        }
        for (const QByteArray &seed : payloadSeeds()) {
            if (!writeSeed(payloadFolder, seed)) {
                return 1;
            }
        }
    }
    return 0;
}
