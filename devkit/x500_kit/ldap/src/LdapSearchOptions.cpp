/*
 * Stores the search parameters, raising negative limits to 0: -5 becomes 0, 30 stays 30. Later
 * assignments to the public fields bypass this.
 */
#include "LdapSearchOptions.h"

LdapSearchOptions::LdapSearchOptions(const QString &baseDn, Scope scope, DerefAliases derefAliases,
    qint32 sizeLimit, qint32 timeLimit, bool typesOnly, const QSharedPointer<LdapSearchFilter> &filter,
    const QStringList &attributes)
    : m_baseDn(baseDn)
    , m_scope(scope)
    , m_derefAliases(derefAliases)
    , m_sizeLimit(qMax(sizeLimit, 0))
    , m_timeLimit(qMax(timeLimit, 0))
    , m_typesOnly(typesOnly)
    , m_filter(filter)
    , m_attributes(attributes)
{ }
