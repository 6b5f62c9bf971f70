/*
 * Searches the items linearly; contains relies on item, so a present name with an empty value
 * still counts.
 */
#include "HttpQueryItems.h"

bool HttpQueryItems::contains(const QString &name) const
{
    return !item(name).isNull();
}

HttpNameValuePair HttpQueryItems::item(const QString &name) const
{
    for (const HttpNameValuePair &pair : m_items) {
        if (pair.name() == name) {
            return pair;
        }
    }
    return HttpNameValuePair();
}
