/*
 * Maps LDAP result codes between numbers and names. One switch serves both directions: fromInt
 * uses it to decide whether a number is acceptable, and name uses it for the text, on which
 * toString builds. A number without a name is logged at Critical level in either direction, but
 * only fromInt reports failure to its caller.
 */
#include "LdapResultCode.h"

#include <QDebug>

namespace {

// The name of a code of the standard; null for any other value.
const char *ldapResultCodeName(int value)
{
    // This switch is also the list of accepted codes. A code added to the enumeration but not here
    // would be refused by fromInt and printed as a bare number. As value is an int, the compiler
    // cannot warn about a missing enumerator.
    switch (value) {
    case LdapResultCode::Success:
        return "Success";
    case LdapResultCode::OperationsError:
        return "OperationsError";
    case LdapResultCode::ProtocolError:
        return "ProtocolError";
    case LdapResultCode::TimeLimitExceeded:
        return "TimeLimitExceeded";
    case LdapResultCode::SizeLimitExceeded:
        return "SizeLimitExceeded";
    case LdapResultCode::CompareFalse:
        return "CompareFalse";
    case LdapResultCode::CompareTrue:
        return "CompareTrue";
    case LdapResultCode::AuthMethodNotSupported:
        return "AuthMethodNotSupported";
    case LdapResultCode::StrongerAuthRequired:
        return "StrongerAuthRequired";
    case LdapResultCode::Referral:
        return "Referral";
    case LdapResultCode::AdminLimitExceeded:
        return "AdminLimitExceeded";
    case LdapResultCode::UnavailableCriticalExtension:
        return "UnavailableCriticalExtension";
    case LdapResultCode::ConfidentialityRequired:
        return "ConfidentialityRequired";
    case LdapResultCode::SaslBindInProgress:
        return "SaslBindInProgress";
    case LdapResultCode::NoSuchAttribute:
        return "NoSuchAttribute";
    case LdapResultCode::UndefinedAttributeType:
        return "UndefinedAttributeType";
    case LdapResultCode::InappropriateMatching:
        return "InappropriateMatching";
    case LdapResultCode::ConstraintViolation:
        return "ConstraintViolation";
    case LdapResultCode::AttributeOrValueExists:
        return "AttributeOrValueExists";
    case LdapResultCode::InvalidAttributeSyntax:
        return "InvalidAttributeSyntax";
    case LdapResultCode::NoSuchObject:
        return "NoSuchObject";
    case LdapResultCode::AliasProblem:
        return "AliasProblem";
    case LdapResultCode::InvalidDNSyntax:
        return "InvalidDNSyntax";
    case LdapResultCode::AliasDereferencingProblem:
        return "AliasDereferencingProblem";
    case LdapResultCode::InappropriateAuthentication:
        return "InappropriateAuthentication";
    case LdapResultCode::InvalidCredentials:
        return "InvalidCredentials";
    case LdapResultCode::InsufficientAccessRights:
        return "InsufficientAccessRights";
    case LdapResultCode::Busy:
        return "Busy";
    case LdapResultCode::Unavailable:
        return "Unavailable";
    case LdapResultCode::UnwillingToPerform:
        return "UnwillingToPerform";
    case LdapResultCode::LoopDetect:
        return "LoopDetect";
    case LdapResultCode::NamingViolation:
        return "NamingViolation";
    case LdapResultCode::ObjectClassViolation:
        return "ObjectClassViolation";
    case LdapResultCode::NotAllowedOnNonLeaf:
        return "NotAllowedOnNonLeaf";
    case LdapResultCode::NotAllowedOnRDN:
        return "NotAllowedOnRDN";
    case LdapResultCode::EntryAlreadyExists:
        return "EntryAlreadyExists";
    case LdapResultCode::ObjectClassModsProhibited:
        return "ObjectClassModsProhibited";
    case LdapResultCode::AffectsMultipleDSAs:
        return "AffectsMultipleDSAs";
    case LdapResultCode::Other:
        return "Other";
    // Reached for gaps in the numbering such as 9, 15 or 35, and for negative or large numbers.
    default:
        return nullptr;
    }
}

} // namespace

bool LdapResultCode::fromInt(int value, LdapResultCode *out)
{
    // Tested on the full int, before narrowing: 304 would become 48 as a quint8 and pass for
    // InappropriateAuthentication, but here it is refused.
    if (ldapResultCodeName(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return false;
    }
    // The cast loses nothing, since the largest accepted code is 80. out is written only on this
    // path, so it must point to an object whenever value is acceptable.
    out->m_value = quint8(value);
    return true;
}

QString LdapResultCode::name() const
{
    const char *name = ldapResultCodeName(m_value);
    // m_value is public, so it can hold a number that did not pass through fromInt. The number
    // then stands in for the name: 9 gives "9", and toString gives "9 (9)".
    if (name == nullptr) {
        qCritical() << "Unexpected m_value:" << m_value;
        return QString::number(m_value);
    }
    return QString::fromLatin1(name);
}

// Goes through name(), so an unknown code is logged here as well.
QString LdapResultCode::toString() const
{
    return name() + QStringLiteral(" (") + QString::number(m_value) + QLatin1Char(')');
}
