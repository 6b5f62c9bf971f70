/*
 * Holds the process-wide lookup from type code to message class functions. The first call of
 * instance() fills a table through registerMessageClasses, whose add calls obtain their slots from
 * freeSlotFor; later callers only read through entry(). A slot counts as taken once its decode
 * pointer is set, and both lookup and registration rely on that.
 */
#include "impl/MessageClassTable.h"

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

const MessageClassTable &MessageClassTable::instance()
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const MessageClassTable table = [] {
        MessageClassTable built;
        // Registration must work on the table passed in and not call instance(): re-entering the
        // initialisation of a local static is undefined behaviour.
        registerMessageClasses(built);
        return built;
    }();
    return table;
}

const MessageClassEntry *MessageClassTable::entry(int typeCode) const
{
    // The code may come from a peer, so the range is checked before indexing. The array has
    // MaxMessageTypeCode + 1 slots, which makes the largest code itself a valid index.
    if (typeCode <= 0 || typeCode >= static_cast<int>(m_entries.size())) {
        return nullptr;
    }
    const MessageClassEntry &found = m_entries[static_cast<std::size_t>(typeCode)];
    return found.decode != nullptr ? &found : nullptr;
}

MessageClassEntry *MessageClassTable::freeSlotFor(NetworkMessageType type)
{
    const int code = type.value();
    if (code <= 0 || code >= static_cast<int>(m_entries.size()) || !NetworkMessageType::isKnownValue(code)) {
        qCritical() << "A message class has no type of the table:" << code;
        return nullptr;
    }
    MessageClassEntry &slot = m_entries[static_cast<std::size_t>(code)];
    // The first class registered for a code keeps its slot; add returns without changing it when
    // it gets null.
    if (slot.decode != nullptr) {
        qCritical() << "A second message class for the type" << type.name();
        return nullptr;
    }
    return &slot;
}

} // namespace client_server_protocol_impl
