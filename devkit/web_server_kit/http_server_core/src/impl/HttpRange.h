#pragma once

#include <QString>

namespace http_server_core_impl {

// The one byte range of a "Range" field, resolved against the body size: "bytes=a-b",
// "bytes=a-" and the suffix "bytes=-n". Several ranges, another unit or anything malformed
// (numbers past 64 bits included) is no range at all, served as the whole body.
class HttpRange
{
public:
    enum class Kind {
        // Serve the whole body.
        None,
        // Serve [first, last].
        Satisfiable,
        // The range lies past the end: 416.
        Unsatisfiable,
    };

    static HttpRange parse(const QString &value, qint64 size);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::None; }
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }

private:
    Kind m_kind = Kind::None;
    qint64 m_first = -1;
    qint64 m_last = -1;
};

} // namespace http_server_core_impl
