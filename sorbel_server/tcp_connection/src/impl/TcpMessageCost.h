#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QtGlobal>

namespace tcp_connection_impl {

// What a decoded client message may hold in memory while it travels to the main thread,
// judged from its frame payload before decoding. The figure is an upper bound of the heap
// the message keeps, heap overhead included, so that many small values (texts, lists and
// records of a few bytes each) are charged for what they really cost rather than for their
// wire bytes.
//
// The argument bytes are walked once per nesting level, in the form the decoder reads them
// (NetworkMessage::unpack: compressed arguments inflated by the decoder itself), and every
// element is charged for the heap blocks that decoding it can create:
// - every block is charged as the allocator hands it out: the requested size plus its 8-byte
//   header, rounded up to 16 bytes, and at least 32 bytes (blockCost);
// - a text of n bytes becomes UTF-16 of at most n code units behind a 16-byte array header;
//   a byte array or a nested list is one copy of its bytes; a text list adds a 24-byte slot
//   and a text block per item; a list of numbers is charged twice (a list and the set or map
//   it may become; a 64-bit list as a map of pairs of 64 bytes per pair);
// - a byte array or nested list whose content reads as an argument list may be decoded:
//   it is charged for the larger of its bytes and its elements (a message keeps one or the
//   other), down to MaxScannedDepth levels; deeper content is charged as if every two of its
//   bytes were a record;
// - a nested list whose elements are all byte arrays or all lists is a list of records:
//   each element may become a record object (RecordCost). Other nested lists (key and value
//   pairs, the fields of a record) are read in place into the fields of their record;
// - the element index of the argument list and the message object itself
//   (MessageObjectCost). Top-level scalars and texts are fields of the message object.
class TcpMessageCost
{
public:
    // Allowance for the message object, its shared-pointer block and the queued call.
    static constexpr qint64 MessageObjectCost = 1024;
    // Allowance for one record decoded from an element of a list of records: the largest
    // record a client sends (an account to import, about 430 bytes with its list slot).
    static constexpr qint64 RecordCost = 512;
    // Byte arrays inside byte arrays are looked into down to this depth.
    static constexpr int MaxScannedDepth = 16;

    // The cost of the message that the unpacked form (NetworkMessage::unpack of a client's
    // frame payload) decodes to: what is judged is exactly what is decoded.
    static qint64 ofUnpacked(const client_server_protocol::NetworkMessage::Unpacked &unpacked);
    // Unpacks a client's frame payload as the decoder does (a refusal is logged with the
    // decoder's text) and judges it; a payload that the decoder refuses before reading its
    // arguments keeps nothing and costs 0. unpacked, when given, receives the unpacked form,
    // which NetworkMessage::createFromUnpacked decodes without inflating again.
    static qint64 ofFramePayload(
        const QByteArray &payload, client_server_protocol::NetworkMessage::Unpacked *unpacked = nullptr);

    // What a heap block of the given requested size occupies.
    static constexpr qint64 blockCost(qint64 requestedSize)
    {
        const qint64 withHeader = requestedSize + 8;
        const qint64 rounded = (withHeader + 15) / 16 * 16;
        return rounded < 32 ? 32 : rounded;
    }
};

} // namespace tcp_connection_impl
