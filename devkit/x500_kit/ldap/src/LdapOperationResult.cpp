/*
 * Passes the parent to QObject, which deletes the result along with that parent.
 */
#include "LdapOperationResult.h"

LdapOperationResult::LdapOperationResult(QObject *parent)
    : QObject(parent)
{ }
