/*
 * Builds a pair that counts as non-null, even with empty strings.
 */
#include "HttpNameValuePair.h"

HttpNameValuePair::HttpNameValuePair(const QString &name, const QString &value)
    : m_isNull(false)
    , m_name(name)
    , m_value(value)
{ }
