/*
 * Maps the numbers of call end reasons to names. One switch serves both as the name table and as
 * the test for known numbers, so an enumerator added without a case here would be read as Unknown
 * by fromInt and printed as a number by name().
 */
#include "call/CallEndReason.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

const char *callEndReasonNameOf(int value)
{
    switch (value) {
    case CallEndReason::Unknown:
        return "Unknown";
    case CallEndReason::DialingCanceled:
        return "DialingCanceled";
    case CallEndReason::ResponseTimedOut:
        return "ResponseTimedOut";
    case CallEndReason::CallDeclined:
        return "CallDeclined";
    case CallEndReason::CallCompleted:
        return "CallCompleted";
    case CallEndReason::CalleeIsBusy:
        return "CalleeIsBusy";
    case CallEndReason::CalleeIsNotLoggedInError:
        return "CalleeIsNotLoggedInError";
    case CallEndReason::CalleeIsWrongError:
        return "CalleeIsWrongError";
    // A null result means that the number is no enumerator; both callers test for it before using
    // the text.
    default:
        return nullptr;
    }
}

} // namespace

CallEndReason CallEndReason::fromInt(int value)
{
    if (callEndReasonNameOf(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return Unknown;
    }
    // The value has a case above, so it lies within 0 to 7 and fits the qint8 enumeration: 4 gives
    // CallCompleted, while 9 has already left as Unknown.
    return static_cast<Value>(value);
}

QString CallEndReason::name() const
{
    const char *text = callEndReasonNameOf(m_value);
    if (text == nullptr) {
        // As a number: a qint8 would stream as a character.
        qCritical() << "Unexpected m_value:" << int(m_value);
        return QString::number(m_value);
    }
    return QString::fromLatin1(text);
}

} // namespace client_server_protocol
