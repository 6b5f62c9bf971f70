#pragma once

#include "HttpRequest.h"

#include <QRegularExpression>
#include <QString>

// The method and path pattern of one REST route. The pattern carries its own anchors and is
// searched for in the request path (up to the first '?', not decoded); the query never
// takes part.
class HttpRoute
{
public:
    HttpRoute(HttpRequest::Method method, const QString &pathPattern);

    HttpRequest::Method method() const { return m_method; }
    const QRegularExpression &pathPattern() const { return m_pathPattern; }

    bool matches(const HttpRequest *request) const;

private:
    HttpRequest::Method m_method;
    QRegularExpression m_pathPattern;
};
