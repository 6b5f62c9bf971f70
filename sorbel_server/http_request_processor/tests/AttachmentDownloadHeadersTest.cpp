/*
 * Checks, with tables of file names, which attachments count as active content and how a
 * download's Content-Disposition header is built. Both tests call static helpers, so neither needs
 * a server.
 */
#include "impl/handlers/AttachmentDownloadHeaders.h"

#include "test_support/QtPrinters.h"

#include <QMimeType>

#include <gtest/gtest.h>

using namespace http_request_processor_impl;

TEST(AttachmentDownloadHeadersTest, ActiveContentByExtensionOrByMimeType)
{
    struct Case
    {
        const char *fileName;
        bool isActive;
    };
    const QList<Case> cases = {{"a.html", true}, {"a.HTM", true}, {"a.xhtml", true}, {"a.svg", true},
        {"a.xml", true}, {"a.js", true}, {"a.mjs", true},
        // Known to the MIME database as HTML, XML or script without being in the list.
        {"a.xht", true}, {"a.jsm", true}, {"a.xsl", true}, {"a.rss", true}, {"a.txt", false},
        {"a.pdf", false}, {"a.png", false}, {"a.jpg", false}, {"html", false}, {"a.html.txt", false},
        {"no extension", false}};
    // The MIME type comes from the same name, so each row tests the two inputs together; "html"
    // without a dot and "a.html.txt" must both stay inactive.
    for (const Case &testCase : cases) {
        const QString fileName = QString::fromUtf8(testCase.fileName);
        const QMimeType mimeType = AttachmentDownloadHeaders::mimeTypeForFileName(fileName);
        EXPECT_EQ(AttachmentDownloadHeaders::isActiveContent(fileName, mimeType), testCase.isActive)
            << testCase.fileName << " " << mimeType.name().toStdString();
    }
    EXPECT_EQ(AttachmentDownloadHeaders::mimeTypeForFileName("no extension").name(),
        QStringLiteral("application/octet-stream"));
}

TEST(AttachmentDownloadHeadersTest, TheQuotedNameIsPlainAsciiAndTheWholeNameIsEncoded)
{
    // The four characters before b leave one underscore in the quoted name and the backslash
    // leaves nothing, while filename* keeps them all, ä as %C3%A4.
    EXPECT_EQ(
        AttachmentDownloadHeaders::contentDisposition("inline", QString::fromUtf8("\tä\x7f\"b\\c;d.txt")),
        QStringLiteral("inline; filename=\"_bc;d.txt\"; filename*=UTF-8''%09%C3%A4%7F%22b%5Cc%3Bd.txt"));
    // RFC 5987 lets these marks stand unencoded, so both forms carry the name unchanged.
    EXPECT_EQ(AttachmentDownloadHeaders::contentDisposition("attachment", "!#$&+-.^_`|~ok"),
        QStringLiteral("attachment; filename=\"!#$&+-.^_`|~ok\"; filename*=UTF-8''!#$&+-.^_`|~ok"));
}
