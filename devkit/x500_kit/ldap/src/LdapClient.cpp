/*
 * Creates the concrete client behind the abstract interface, so callers need only the public
 * header.
 */
#include "LdapClient.h"

#include "impl/LDAPClientImpl.h"

LdapClient::LdapClient(QObject *parent)
    : QObject(parent)
{ }

LdapClient *LdapClient::create(QObject *parent)
{
    return new ldap_impl::LDAPClientImpl(parent);
}
