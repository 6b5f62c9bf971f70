#pragma once

#include "LdapSearchFilter.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What a search asks for (RFC 4511, section 4.5.1). Copies share the filter object.
class LdapSearchOptions
{
public:
    enum Scope : qint32 {
        BaseObject = 0,
        SingleLevel = 1,
        WholeSubtree = 2,
    };

    enum DerefAliases : qint32 {
        NeverDerefAliases = 0,
        DerefInSearching = 1,
        DerefFindingBaseObj = 2,
        DerefAlways = 3,
    };

    LdapSearchOptions() = default;
    // A negative size or time limit is stored as 0 (no limit asked for).
    LdapSearchOptions(const QString &baseDn, Scope scope, DerefAliases derefAliases, qint32 sizeLimit,
        qint32 timeLimit, bool typesOnly, const QSharedPointer<LdapSearchFilter> &filter,
        const QStringList &attributes);

    QString m_baseDn;
    Scope m_scope = BaseObject;
    DerefAliases m_derefAliases = NeverDerefAliases;
    // Entries asked for at most; 0 for no limit.
    qint32 m_sizeLimit = 0;
    // Seconds; 0 for no limit.
    qint32 m_timeLimit = 0;
    bool m_typesOnly = false;
    QSharedPointer<LdapSearchFilter> m_filter;
    // The attributes to return, in this order.
    QStringList m_attributes;
};
