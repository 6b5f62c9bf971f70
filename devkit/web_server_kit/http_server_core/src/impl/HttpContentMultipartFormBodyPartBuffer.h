#pragma once

#include "HttpContentAbstractBodyReader.h"
#include "MultipartBoundary.h"
#include "PeekWindow.h"
#include "TemporaryFileWriter.h"

#include <memory>

class QTemporaryFile;

namespace http_server_core_impl {

// Scans one part's content up to its delimiter and stores it in a temporary file. Content
// runs between CRs are written in bulk; at each CR the bytes that follow are compared with
// the delimiter. The delimiter and its line end belong to no part. The scanner never takes a
// byte past its bound (the end of what the body may take) and decides on the bytes within it
// alone, so its verdict does not depend on how the bytes arrive.
class HttpContentMultipartFormBodyPartBuffer : public HttpContentAbstractBodyReader
{
public:
    // bound: the bytes (content and delimiter) this part may take from the body.
    HttpContentMultipartFormBodyPartBuffer(
        const MultipartBoundary &boundary, const QString &temporaryFolder, qint64 bound);

    // Moves the bound (counted from the part's first content byte). At a declared end the
    // closing delimiter may end there without its CR LF.
    void setBound(qint64 bound, BodyEnd end);

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override { return m_isFinished; }

    bool isLastPart() const { return m_isLastPart; }
    // The part needs bytes past its bound; the read that found it answered TooLarge.
    bool hasRunPastBound() const { return m_hasRunPastBound; }
    qint64 bytesConsumed() const { return m_bytesConsumed; }
    std::unique_ptr<QTemporaryFile> takeTemporaryFile();

private:
    enum class DelimiterMatch {
        Content,
        Wait,
        PartEnd,
        LastPartEnd,
        // "--" B "--" as the body's very last bytes (only at a declared end).
        LastPartEndAtBodyEnd,
        Malformed,
        // The bytes the body may take end before the delimiter does.
        BodyEnded,
    };

    // isAtBodyEnd: no byte after these can belong to the body.
    DelimiterMatch matchDelimiter(const char *data, qint64 size, bool isAtBodyEnd) const;
    HttpContentReadResult take(qint64 size);
    HttpContentReadResult runPastBound();

    MultipartBoundary m_boundary;
    bool m_isFinished = false;
    bool m_isLastPart = false;
    bool m_hasRunPastBound = false;
    qint64 m_bound;
    BodyEnd m_end = BodyEnd::Limit;
    qint64 m_bytesConsumed = 0;
    PeekWindow m_window;
    TemporaryFileWriter m_writer;
};

} // namespace http_server_core_impl
