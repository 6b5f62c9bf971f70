#pragma once

#include "LdapAttribute.h"

#include <QtGlobal>

// One change of a Modify operation (RFC 4511, section 4.6): add, delete or replace the
// values of one attribute.
class LdapModifyOption
{
public:
    enum Operation : qint32 {
        Add = 0,
        Delete = 1,
        Replace = 2,
    };

    LdapModifyOption() = default;
    LdapModifyOption(Operation operation, const LdapAttribute &attribute)
        : m_operation(operation)
        , m_attribute(attribute)
    { }

    qint32 m_operation = Add;
    LdapAttribute m_attribute;
};
