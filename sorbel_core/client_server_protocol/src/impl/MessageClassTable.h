#pragma once

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "core/ResponseError.h"

#include <QDebug>
#include <QtGlobal>

#include <array>

class ArgList;

namespace client_server_protocol_impl {

// What the decoder, cloning and the error-response factory need of one message class,
// generated from the class by MessageClassTable::add.
struct MessageClassEntry
{
    // T::fromArgs, copied to the heap; null when fromArgs gives the null message.
    client_server_protocol::NetworkMessage *(*decode)(const ArgList &args) = nullptr;
    // The copy constructor of T, through the base.
    client_server_protocol::NetworkMessage *(*clone)(const client_server_protocol::NetworkMessage &message)
        = nullptr;
    // The null instance of T (its null constructor), for checks over the whole table.
    client_server_protocol::NetworkMessage *(*createNull)() = nullptr;
    // For a request type that is answered on refusal: the (request id, error) constructor
    // of its response class.
    client_server_protocol::Response *(*createErrorResponse)(
        qint32 requestId, const client_server_protocol::ResponseError &error)
        = nullptr;
    // Whether clients send messages of this type: every request, and the few broadcasts,
    // commands and events that a client sends for the server to act on or relay.
    bool isSentByClient = false;
};

// The one table from type code to message class. Each message class is entered with one
// line in MessageClassRegistration.cpp; codes without a class are treated like codes that
// are not in the type table at all.
class MessageClassTable
{
public:
    static const MessageClassTable &instance();

    // The entry of the code, or null when no class is registered for it.
    const MessageClassEntry *entry(int typeCode) const;

    // Registers the message class T under the type code of its null instance.
    template<typename T> void add()
    {
        MessageClassEntry *slot = freeSlotFor(T().type());
        if (slot == nullptr) {
            return;
        }
        slot->decode = &decodeAs<T>;
        slot->clone = &cloneAs<T>;
        slot->createNull = &createNullAs<T>;
        slot->isSentByClient = T().isRequest();
    }

    // Registers the message class T, not a request, that clients send to the server.
    template<typename T> void addSentByClient()
    {
        add<T>();
        const int code = T().type().value();
        if (code > 0 && code < static_cast<int>(m_entries.size())) {
            m_entries[static_cast<std::size_t>(code)].isSentByClient = true;
        }
    }

    // Registers the request class T whose refusal is answered by the response class R.
    template<typename T, typename R> void addAnsweredByOnRefusal()
    {
        add<T>();
        const int code = T().type().value();
        if (code >= 0 && code < static_cast<int>(m_entries.size())) {
            m_entries[static_cast<std::size_t>(code)].createErrorResponse = &errorResponseAs<R>;
        }
    }

private:
    MessageClassTable() = default;

    MessageClassEntry *freeSlotFor(client_server_protocol::NetworkMessageType type);

    template<typename T> static client_server_protocol::NetworkMessage *decodeAs(const ArgList &args)
    {
        const T value = T::fromArgs(args);
        if (value.isNull()) {
            return nullptr;
        }
        return new T(value);
    }

    template<typename T>
    static client_server_protocol::NetworkMessage *cloneAs(
        const client_server_protocol::NetworkMessage &message)
    {
        return new T(static_cast<const T &>(message));
    }

    template<typename T> static client_server_protocol::NetworkMessage *createNullAs() { return new T(); }

    template<typename R>
    static client_server_protocol::Response *errorResponseAs(
        qint32 requestId, const client_server_protocol::ResponseError &error)
    {
        return new R(requestId, error);
    }

    std::array<MessageClassEntry, client_server_protocol::NetworkMessageType::MaxMessageTypeCode + 1>
        m_entries {};
};

// Enters every message class into the table; defined next to the list of classes.
void registerMessageClasses(MessageClassTable &table);

} // namespace client_server_protocol_impl
