/*
 * Implements the lookups that build on the request's virtual getters, and the mapping between
 * method names and enum values.
 */
#include "HttpRequest.h"

namespace {

// Indexed by Method, so the order must match the enum and a new method needs an entry here as well
// as a new upper bound in the two functions below.
const char *const httpRequestMethodNames[]
    = {"Get", "Head", "Post", "Put", "Delete", "Connect", "Options", "Trace", "Patch"};

} // namespace

HttpCookie HttpRequest::cookie(const QString &name) const
{
    for (const HttpCookie &candidate : cookies()) {
        if (candidate.name() == name) {
            return candidate;
        }
    }
    return HttpCookie();
}

bool HttpRequest::pathSegmentToInt64(int index, qint64 *out) const
{
    if (index < 0 || out == nullptr) {
        return false;
    }
    // For "/api//42" the segments are "api" and "42", so index 1 gives 42. Text such as "42x", or
    // a number beyond 64 bits, fails the conversion.
    const QStringList segments = path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (index >= segments.size()) {
        return false;
    }
    bool ok = false;
    const qint64 value = segments.at(index).toLongLong(&ok, 10);
    if (!ok) {
        return false;
    }
    *out = value;
    return true;
}

bool HttpRequest::methodFromString(const QString &text, Method *out)
{
    for (int value = Get; value <= Patch; ++value) {
        if (text.compare(QLatin1String(httpRequestMethodNames[value]), Qt::CaseInsensitive) == 0) {
            *out = Method(value);
            return true;
        }
    }
    return false;
}

QString HttpRequest::methodName(Method method)
{
    if (method < Get || method > Patch) {
        return QString::number(int(method));
    }
    return QLatin1String(httpRequestMethodNames[method]);
}
