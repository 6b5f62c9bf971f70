// libFuzzer entry point: the input is a received byte stream. It is cut into messages as
// the client cuts its receive buffer, and every message (and the input itself) goes through
// the response decoder. Nothing may be read outside the input, and the framing must only
// ever shrink the buffer.

#include "impl/LDAPMessage.h"
#include "impl/LDAPMessageSequence.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void discardLdapMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

void checkLdap(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(discardLdapMessage);
        return true;
    }();
    Q_UNUSED(quiet);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto whole = ldap_impl::LDAPMessage::createFromByteArray(input);
    checkLdap(whole == nullptr || !whole->m_isNull || whole->m_type == -1);

    using ldap_impl::LDAPMessageSequence;
    QByteArray buffer = input;
    for (;;) {
        const qsizetype before = buffer.size();
        LDAPMessageSequence::TakeStatus status = LDAPMessageSequence::TakeStatus::Incomplete;
        const LDAPMessageSequence sequence = LDAPMessageSequence::takeFirst(buffer, &status);
        checkLdap(buffer.size() <= before);
        if (status != LDAPMessageSequence::TakeStatus::Taken) {
            checkLdap(sequence.m_isNull);
            break;
        }
        checkLdap(buffer.size() < before);
        const auto message = ldap_impl::LDAPMessage::createFromByteArray(sequence.m_content);
        // A null response message carries neither type nor id.
        if (message != nullptr && message->m_isNull)
            checkLdap(message->m_type == -1 && message->m_messageId == -1);
    }
    return 0;
}
