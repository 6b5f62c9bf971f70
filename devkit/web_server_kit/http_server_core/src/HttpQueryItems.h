#pragma once

#include "HttpNameValuePair.h"

#include <QList>
#include <QString>

// The decoded query items of a request target, in order; names compare exactly.
class HttpQueryItems
{
public:
    void append(const HttpNameValuePair &item) { m_items.append(item); }

    bool contains(const QString &name) const;
    // The first item of that name, or the null pair.
    HttpNameValuePair item(const QString &name) const;

    const QList<HttpNameValuePair> &items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QList<HttpNameValuePair> m_items;
};
