/*
 * Defines the pure virtual destructor: the class stays abstract, yet destructors of subclasses
 * need this body to call.
 */
#include "LdapSearchFilter.h"

LdapSearchFilter::~LdapSearchFilter() = default;
