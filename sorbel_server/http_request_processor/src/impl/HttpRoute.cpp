/*
 * Compares the method first, so the expression runs only for requests whose method fits; null
 * never matches.
 */
#include "impl/HttpRoute.h"

HttpRoute::HttpRoute(HttpRequest::Method method, const QString &pathPattern)
    : m_method(method)
    , m_pathPattern(pathPattern)
{
    m_pathPattern.optimize();
}

bool HttpRoute::matches(const HttpRequest *request) const
{
    return request != nullptr && request->method() == m_method
        && m_pathPattern.match(request->path()).hasMatch();
}
