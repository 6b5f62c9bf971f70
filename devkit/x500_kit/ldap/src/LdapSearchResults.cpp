/*
 * Keeps a search's options and hands its parent to QObject.
 */
#include "LdapSearchResults.h"

LdapSearchResults::LdapSearchResults(const LdapSearchOptions &searchOptions, QObject *parent)
    : QObject(parent)
    , m_searchOptions(searchOptions)
{ }
