/*
 * Turns a Range field and a body size into first and last byte positions, both inclusive.
 * Returning the untouched range means Kind::None, so the caller falls back to the whole body;
 * Unsatisfiable is kept for well-formed ranges that select no byte.
 */
#include "HttpRange.h"

namespace http_server_core_impl {

namespace {

// Decimal digits only, within 63 bits; -1 for anything else.
qint64 httpRangeNumber(QStringView text)
{
    // 18 digits stay below 2^63 (about 9.22e18), so the multiplication below cannot overflow.
    if (text.isEmpty() || text.size() > 18) {
        return -1;
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return -1;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

HttpRange HttpRange::parse(const QString &value, qint64 size)
{
    HttpRange range;
    const QString text = value.trimmed();
    static const QString unit = QStringLiteral("bytes=");
    if (!text.startsWith(unit, Qt::CaseInsensitive)) {
        return range;
    }
    const QStringView spec = QStringView(text).mid(unit.size());
    const qsizetype dash = spec.indexOf(QLatin1Char('-'));
    if (dash < 0 || spec.contains(QLatin1Char(','))) {
        return range;
    }
    const QStringView firstText = spec.left(dash);
    const QStringView lastText = spec.mid(dash + 1);
    if (firstText.isEmpty()) {
        // The last n bytes.
        const qint64 count = httpRangeNumber(lastText);
        if (count < 0) {
            return range;
        }
        if (count == 0 || size <= 0) {
            range.m_kind = Kind::Unsatisfiable;
            return range;
        }
        range.m_kind = Kind::Satisfiable;
        // With size 1000, "bytes=-200" gives 800-999, and "bytes=-5000" is clamped to 0-999.
        range.m_first = qMax<qint64>(0, size - count);
        range.m_last = size - 1;
        return range;
    }
    const qint64 first = httpRangeNumber(firstText);
    // On an empty body an open end becomes -1; the first >= size test below then answers.
    const qint64 last = lastText.isEmpty() ? size - 1 : httpRangeNumber(lastText);
    if (first < 0 || (!lastText.isEmpty() && (last < 0 || last < first))) {
        return range;
    }
    if (first >= size) {
        range.m_kind = Kind::Unsatisfiable;
        return range;
    }
    range.m_kind = Kind::Satisfiable;
    range.m_first = first;
    // An end past the body is cut: "bytes=900-5000" of 1000 bytes gives 900-999.
    range.m_last = qMin(last, size - 1);
    return range;
}

} // namespace http_server_core_impl
