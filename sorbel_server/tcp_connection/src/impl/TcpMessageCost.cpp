#include "impl/TcpMessageCost.h"

#include "core/NetworkMessage.h"
#include "serialization/ArgType.h"
#include "serialization/impl/ArgListPrinter.h"

#include <QtEndian>

#include <limits>
#include <utility>

namespace tcp_connection_impl {

namespace {

// The array header of a Qt text, byte array or list block.
constexpr qint64 MessageCostArrayHeader = 16;
// A text in a text list: its slot in the list.
constexpr qint64 MessageCostTextSlot = 24;
// A node of a map of two 64-bit values.
constexpr qint64 MessageCostPairNode = 64;

constexpr qint64 messageCostTextBlock(qint64 utf8Size)
{
    return TcpMessageCost::blockCost(MessageCostArrayHeader + 2 * utf8Size + 2);
}

constexpr qint64 messageCostBytesBlock(qint64 size)
{
    return TcpMessageCost::blockCost(MessageCostArrayHeader + size + 1);
}

// Content below the scanned depth: as if every two bytes were a record.
constexpr qint64 messageCostOfUnscanned(qint64 size)
{
    return size / 2 * TcpMessageCost::RecordCost;
}

qint64 messageCostOfElements(const char *data, qint64 begin, qint64 end, int depth);

// A byte array's or nested list's content, which is looked into when it reads as a list.
qint64 messageCostOfContent(const char *data, qint64 begin, qint64 end, int depth)
{
    const qint64 size = end - begin;
    qint64 cost = messageCostBytesBlock(size);
    if (size == 0) {
        return cost;
    }
    if (depth > TcpMessageCost::MaxScannedDepth) {
        return cost + messageCostOfUnscanned(size);
    }
    // Kept as its bytes, or decoded into what it holds: no message keeps both. Content that
    // is no list is kept as bytes (a nested list that is none is refused by the decoder).
    const qint64 nested = messageCostOfElements(data, begin, end, depth);
    return qMax(cost, nested);
}

qint64 messageCostOfElement(const char *data, qint64 position, qint64 next, int depth)
{
    const ArgType type = ArgType::fromInt(static_cast<qint8>(data[position]));
    const qint64 payload = position + 1;
    switch (type.value()) {
    case ArgType::String:
        return messageCostTextBlock(next - payload - 4);
    case ArgType::ByteArray:
    case ArgType::ArgList:
        return messageCostOfContent(data, payload + 4, next, depth + 1);
    case ArgType::StringList: {
        const qint64 count = qFromLittleEndian<qint32>(data + payload);
        qint64 cost = TcpMessageCost::blockCost(MessageCostArrayHeader + count * MessageCostTextSlot);
        qint64 item = payload + 4;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 length = qFromLittleEndian<qint32>(data + item);
            cost += messageCostTextBlock(length);
            item += 4 + length;
        }
        return cost;
    }
    case ArgType::Int64List:
    case ArgType::UInt64List:
    case ArgType::DoubleList: {
        // A list, and the map of pairs it may become.
        const qint64 count = qFromLittleEndian<qint32>(data + payload);
        return messageCostBytesBlock(next - payload - 4) + (count + 1) / 2 * MessageCostPairNode;
    }
    case ArgType::Int8List:
    case ArgType::UInt8List:
    case ArgType::Int16List:
    case ArgType::UInt16List:
    case ArgType::Int32List:
    case ArgType::UInt32List:
    case ArgType::FloatList:
        // A list, and the set it may become.
        return 2 * messageCostBytesBlock(next - payload - 4);
    default:
        // Scalars are fields of the message or of a record.
        return 0;
    }
}

// The cost of the elements in data[begin, end), or -1 when they are not a complete list.
qint64 messageCostOfElements(const char *data, qint64 begin, qint64 end, int depth)
{
    qint64 cost = 0;
    qint64 count = 0;
    qint64 containerCount = 0;
    qint8 firstTag = 0;
    bool isOneKind = true;
    for (qint64 p = begin; p != end;) {
        const qint64 next = arg_list_impl::elementEnd(data, p, end);
        if (next < 0) {
            return -1;
        }
        const qint8 tag = static_cast<qint8>(data[p]);
        if (count == 0) {
            firstTag = tag;
        } else if (tag != firstTag) {
            isOneKind = false;
        }
        if (tag == ArgType(ArgType::ByteArray).intValue() || tag == ArgType(ArgType::ArgList).intValue()) {
            ++containerCount;
        }
        ++count;
        cost += messageCostOfElement(data, p, next, depth);
        p = next;
    }
    if (depth == 0) {
        // The element index, which may have grown to twice its size. Nested lists are read
        // one at a time while decoding, and their index is gone once they are decoded.
        cost += TcpMessageCost::blockCost(MessageCostArrayHeader + 8 * count);
    } else if (isOneKind && containerCount == count) {
        cost += count * TcpMessageCost::RecordCost;
    }
    return cost;
}

qint64 messageCostOfPlainArguments(const char *data, qint64 size)
{
    const qint64 cost = messageCostOfElements(data, 0, size, 0);
    // A list that does not parse is refused before anything is decoded from it.
    return cost >= 0 ? cost : messageCostBytesBlock(size);
}

} // namespace

qint64 TcpMessageCost::ofUnpacked(const client_server_protocol::NetworkMessage::Unpacked &unpacked)
{
    const QByteArray &arguments = unpacked.m_argsBytes;
    const qint64 cost
        = MessageObjectCost + messageCostOfPlainArguments(arguments.constData(), arguments.size());
    // The decoder holds inflated arguments too while it decodes them.
    return unpacked.m_wasCompressed ? cost + messageCostBytesBlock(arguments.size()) : cost;
}

qint64 TcpMessageCost::ofFramePayload(
    const QByteArray &payload, client_server_protocol::NetworkMessage::Unpacked *unpacked)
{
    using client_server_protocol::NetworkMessage;

    NetworkMessage::Unpacked form;
    if (!NetworkMessage::unpack(payload, NetworkMessage::Sender::Client, &form)) {
        // Refused before anything is read from it: nothing is kept.
        return 0;
    }
    const qint64 cost = ofUnpacked(form);
    if (unpacked != nullptr) {
        *unpacked = std::move(form);
    }
    return cost;
}

} // namespace tcp_connection_impl
