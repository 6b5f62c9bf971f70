#pragma once

#include <QString>
#include <QtGlobal>

// An LDAP resultCode (RFC 4511, section 4.1.9): one of the 39 codes of the standard.
class LdapResultCode
{
public:
    enum Value : quint8 {
        Success = 0,
        OperationsError = 1,
        ProtocolError = 2,
        TimeLimitExceeded = 3,
        SizeLimitExceeded = 4,
        CompareFalse = 5,
        CompareTrue = 6,
        AuthMethodNotSupported = 7,
        StrongerAuthRequired = 8,
        Referral = 10,
        AdminLimitExceeded = 11,
        UnavailableCriticalExtension = 12,
        ConfidentialityRequired = 13,
        SaslBindInProgress = 14,
        NoSuchAttribute = 16,
        UndefinedAttributeType = 17,
        InappropriateMatching = 18,
        ConstraintViolation = 19,
        AttributeOrValueExists = 20,
        InvalidAttributeSyntax = 21,
        NoSuchObject = 32,
        AliasProblem = 33,
        InvalidDNSyntax = 34,
        AliasDereferencingProblem = 36,
        InappropriateAuthentication = 48,
        InvalidCredentials = 49,
        InsufficientAccessRights = 50,
        Busy = 51,
        Unavailable = 52,
        UnwillingToPerform = 53,
        LoopDetect = 54,
        NamingViolation = 64,
        ObjectClassViolation = 65,
        NotAllowedOnNonLeaf = 66,
        NotAllowedOnRDN = 67,
        EntryAlreadyExists = 68,
        ObjectClassModsProhibited = 69,
        AffectsMultipleDSAs = 71,
        Other = 80,
    };

    // Other (80).
    constexpr LdapResultCode() = default;
    constexpr LdapResultCode(Value value)
        : m_value(value)
    { }

    // Stores value and returns true for a code of the standard; for any other value logs
    // at Critical "Unexpected value:" and returns false with *out unchanged.
    static bool fromInt(int value, LdapResultCode *out);

    constexpr quint8 value() const { return m_value; }

    // The code's name, as in the enumeration ("InvalidCredentials").
    QString name() const;
    // The name, " (", the number, ")": "InvalidCredentials (49)".
    QString toString() const;

    friend constexpr bool operator==(LdapResultCode a, LdapResultCode b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(LdapResultCode a, LdapResultCode b) { return a.m_value != b.m_value; }

    quint8 m_value = Other;
};
