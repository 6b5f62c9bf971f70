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
// the delimiter. The delimiter and its line end belong to no part.
class HttpContentMultipartFormBodyPartBuffer : public HttpContentAbstractBodyReader
{
public:
    // budget: the bytes (content and delimiter) this part may still take from the body.
    HttpContentMultipartFormBodyPartBuffer(
        const MultipartBoundary &boundary, const QString &temporaryFolder, qint64 budget);

    HttpContentReadResult read(QIODevice *device) override;
    bool isFinished() const override { return m_isFinished; }

    bool isLastPart() const { return m_isLastPart; }
    // The closing delimiter was taken without its CR LF (not there yet, or not sent): a CR LF
    // that follows is not the start of a request.
    bool isClosingLineEndPending() const { return m_isClosingLineEndPending; }
    qint64 bytesConsumed() const { return m_bytesConsumed; }
    std::unique_ptr<QTemporaryFile> takeTemporaryFile();

private:
    enum class DelimiterMatch {
        Content,
        Wait,
        PartEnd,
        LastPartEnd,
        LastPartEndWithoutLineEnd,
        Malformed,
        // The bytes the body may take end before the delimiter does.
        BodyEnded,
    };

    // isAtBodyEnd: no byte after these can belong to the body.
    DelimiterMatch matchDelimiter(const char *data, qint64 size, bool isAtBodyEnd) const;
    HttpContentReadResult take(qint64 size);

    MultipartBoundary m_boundary;
    bool m_isFinished = false;
    bool m_isLastPart = false;
    bool m_isClosingLineEndPending = false;
    qint64 m_budget;
    qint64 m_bytesConsumed = 0;
    PeekWindow m_window;
    TemporaryFileWriter m_writer;
};

} // namespace http_server_core_impl
