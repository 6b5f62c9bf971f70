/*
 * Reads the page items leniently: a bad value becomes a number, never an error. The direction is
 * read first because the default cursor depends on it.
 */
#include "impl/handlers/text_message/TextMessagePageQuery.h"

#include "HttpQueryItems.h"

#include <QString>

#include <limits>

namespace http_request_processor_impl {

namespace {

// The item's value as a decimal number, 0 when it is not one.
qint64 pageQueryInt64(const HttpQueryItems &items, const QString &name)
{
    bool ok = false;
    const qint64 value = items.item(name).value().toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

TextMessagePageQuery TextMessagePageQuery::fromQueryItems(const HttpQueryItems &items)
{
    TextMessagePageQuery query;
    const QString direction = items.item(QStringLiteral("direction")).value();
    query.direction = direction == QStringLiteral("backward") || direction == QStringLiteral("back")
        ? Direction::Previous
        : Direction::Next;

    const bool hasCursor = items.contains(QStringLiteral("cursor"));
    query.cursor = hasCursor ? pageQueryInt64(items, QStringLiteral("cursor")) : -1;
    // An explicit -1 and an absent cursor meet here: "cursor=-1&direction=back" gives the largest
    // qint64, while "cursor=abc" has already become 0 and stays 0.
    if (query.cursor == -1) {
        query.cursor = query.direction == Direction::Next ? 0 : std::numeric_limits<qint64>::max();
    }

    query.parent = pageQueryInt64(items, QStringLiteral("parent"));

    query.limit = std::numeric_limits<qint32>::max();
    if (items.contains(QStringLiteral("limit"))) {
        bool ok = false;
        const qint32 limit = items.item(QStringLiteral("limit")).value().toInt(&ok, 10);
        // "limit=5000000000" does not fit 32 bits and gives 0; other negative values than -1 pass
        // through unchanged.
        query.limit = !ok ? 0 : limit == -1 ? std::numeric_limits<qint32>::max() : limit;
    }
    return query;
}

} // namespace http_request_processor_impl
