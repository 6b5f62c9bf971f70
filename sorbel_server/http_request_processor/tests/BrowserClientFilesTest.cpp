/*
 * Checks how the browser client's files are served, from a web root folder and from the archive
 * embedded in the program. Most tests put the file server behind a small HTTP server in this
 * process and fetch targets with curl, so that odd paths arrive just as written. Others check the
 * path and type matching alone, the archive's contents, and the whole route through the TLS front
 * end. Expected contents come from the client's sources in the repository, so these must be
 * present when the tests run.
 */
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "impl/WebClientFileServer.h"
#include "impl/WebClientSources.h"
#include "misc/ZipUtil.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using http_request_processor_impl::WebClientFileServer;
using http_request_processor_impl::WebClientSources;

namespace {

// The browser client's sources in the repository, as the build zips them.
QString browserClientSourceDir()
{
    // Built from the path of this source at compile time, so the result does not depend on where
    // the test program lies.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../web_client/sorbel_web_client");
}

// A file that cannot be opened is recorded as a failure and read as empty; ASSERT_TRUE is not
// possible in a function that returns a value.
QByteArray browserClientSourceFile(const QString &name)
{
    QFile file(browserClientSourceDir() + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QByteArray embeddedBrowserClientArchive()
{
    QFile file(WebClientSources::embeddedArchivePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "the embedded browser client archive is missing";
    return file.readAll();
}

// One curl run, taken apart. The starting values -1 and 0 remain when curl could not be started,
// so such an answer cannot pass for a served one.
struct BrowserClientAnswer
{
    int exitCode = -1;
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray errors;
};

// Finds the first header of that name, whatever its case. Only the first colon splits the line, so
// values may hold colons, and trimming removes the carriage return left by the split. A missing
// header gives an empty value.
QByteArray browserClientHeaderValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = int(line.indexOf(':'));
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

// A kit server on 127.0.0.1 whose every request goes to the browser client's file server;
// a request that is not a file path is answered 204, so that the test sees it.
class BrowserClientFilesTest : public ::testing::Test
{
protected:
    // The sources are only borrowed: the caller must keep them alive as long as requests are
    // served. An empty webRootDir selects the archive.
    void startServer(const QString &webRootDir, WebClientSources *sources)
    {
        m_server = std::make_unique<HttpServer>();
        m_listener = std::make_unique<QTcpServer>();
        // Port 0 takes any free port; get() reads the real one from the listener.
        ASSERT_TRUE(m_listener->listen(QHostAddress::LocalHost, 0));
        QObject::connect(m_listener.get(), &QTcpServer::newConnection, m_server.get(), [this] {
            // Takes every waiting connection, not just one per signal.
            while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
                m_server->handleIncomingConnection(socket);
            }
        });
        QObject::connect(m_server.get(), &HttpServer::httpRequest, m_server.get(),
            [webRootDir, sources](HttpRequestContext *context) {
                // A false return means that nothing has been answered yet, so the handler has to
                // send something or curl would wait.
                if (!WebClientFileServer::serve(
                        context->request(), context->response(), webRootDir, sources)) {
                    context->response()->sendStatusCode(204);
                }
            });
    }

    // GET of the target as it stands (curl leaves ".." and backslashes alone).
    BrowserClientAnswer get(const QString &target)
    {
        BrowserClientAnswer answer;
        QProcess curl;
        // With -D - curl writes the headers to standard output ahead of the body. The port must be
        // filled in before the target: a target such as /%2e%2e/secret.html holds a %2 of its own,
        // which a later arg() would take for a place marker. No shell is involved, so backslashes
        // and angle brackets need no quoting.
        curl.start(QStringLiteral("curl"),
            {"-sS", "--http1.1", "--path-as-is", "-D", "-",
                QStringLiteral("http://127.0.0.1:%1%2").arg(m_listener->serverPort()).arg(target)});
        if (!curl.waitForStarted(30000)) {
            ADD_FAILURE() << "curl is missing: install it with scripts/install-dependencies.sh";
            return answer;
        }
        // The server answers from this thread's event loop. Blocking in waitForFinished would stop
        // the server and leave curl without an answer.
        if (!test_support::runEventLoopUntil(
                [&curl] { return curl.state() == QProcess::NotRunning; }, 60000)) {
            curl.kill();
            curl.waitForFinished(1000);
            ADD_FAILURE() << "curl did not finish for " << target.toStdString();
        }
        answer.exitCode = curl.exitCode();
        answer.errors = curl.readAllStandardError();
        const QByteArray output = curl.readAllStandardOutput();
        // The first blank line ends the headers. Without one, all output counts as head and the
        // body stays empty.
        const int end = int(output.indexOf("\r\n\r\n"));
        answer.head = end < 0 ? output : output.left(end);
        answer.body = end < 0 ? QByteArray() : output.mid(end + 4);
        // In "HTTP/1.1 200 OK" the code takes three characters from index 9, which holds because
        // curl is told to use HTTP/1.1. An empty head gives 0.
        answer.status = answer.head.mid(9, 3).toInt();
        return answer;
    }

    // Declared before the listener, so it is destroyed after it and no new connection can meet a
    // server that is gone.
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<QTcpServer> m_listener;
};

} // namespace

TEST(BrowserClientFilesMatching, FilePathsAndContentTypes)
{
    struct Case
    {
        const char *path;
        bool isFilePath;
        const char *contentType;
    };
    // The two functions judge independently: "/" is a file path without a type, while "/a b.html"
    // has a type but is no file path. Both mind the case, as "/Index.HTML" shows.
    const Case cases[] = {
        {"/", true, ""},
        {"/index.html", true, "text/html; charset=utf-8"},
        {"/static/js/main.0a1b.js", true, "text/javascript; charset=utf-8"},
        {"/static/css/main.css", true, "text/css; charset=utf-8"},
        {"/favicon.ico", true, "image/x-icon"},
        // "." of the pattern is any character: "/xhtml" is a file path, with no known type.
        {"/xhtml", true, ""},
        {"/static/js/main.js.LICENSE.txt", false, ""},
        {"/about", false, ""},
        {"/images/logo.png", false, ""},
        {"", false, ""},
        {"/a b.html", false, "text/html; charset=utf-8"},
        {"/Index.HTML", false, ""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(WebClientFileServer::isFilePath(QString::fromUtf8(testCase.path)), testCase.isFilePath);
        EXPECT_EQ(WebClientFileServer::contentTypeOf(QString::fromUtf8(testCase.path)),
            QString::fromUtf8(testCase.contentType));
    }
}

TEST_F(BrowserClientFilesTest, FolderServesItsFilesAndNothingOutsideIt)
{
    test_support::TemporaryFolder folder;
    const QString root = folder.filePath(QStringLiteral("web root"));
    folder.writeFile(QStringLiteral("web root/index.html"), "<html>index</html>");
    folder.writeFile(QStringLiteral("web root/static/js/x.js"), "export const x = 1;");
    // The explicit length is needed because the content holds zero bytes, at which a C string
    // would end.
    folder.writeFile(QStringLiteral("web root/favicon.ico"), QByteArray("\0\0\1\0", 4));
    folder.writeFile(QStringLiteral("web root/empty.html"), QByteArray());
    // A folder with a file's name: it passes the path pattern and exists but cannot be read, which
    // gives 500 and not 404.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder.css")));
    folder.writeFile(QStringLiteral("secret.html"), "secret");
    // Both links lie inside the root and point out of it, one to a file and one to a folder. Their
    // paths hold no "..", so only looking at the link's real target can refuse them.
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("secret.html")), root + QStringLiteral("/link.html")));
    ASSERT_TRUE(QFile::link(folder.path(), root + QStringLiteral("/out")));
    startServer(root, nullptr);

    struct Case
    {
        const char *target;
        int status;
        QByteArray body;
        const char *contentType;
    };
    // In "/x/../index.html" the folder x does not exist, yet the file is found, so ".." is
    // resolved in the path's text before the disk is asked. A null content type means that the row
    // does not check it.
    const Case cases[] = {
        {"/", 200, "<html>index</html>", "text/html; charset=utf-8"},
        {"/x/../index.html", 200, "<html>index</html>", "text/html; charset=utf-8"},
        {"/static/js/x.js?v=2", 200, "export const x = 1;", "text/javascript; charset=utf-8"},
        {"/favicon.ico", 200, QByteArray("\0\0\1\0", 4), "image/x-icon"},
        // Empty files of the folder are files.
        {"/empty.html", 200, "", "text/html; charset=utf-8"},
        // Not file paths: the caller decides (204 here).
        {"/a.LICENSE.txt", 204, "", nullptr},
        {"/about", 204, "", nullptr},
        {"/missing.html", 404,
            "<html>\r\n<body>\r\nResource not found: /missing.html\r\n</body>\r\n</html>\r\n",
            "text/html; charset=utf-8"},
        {"/folder.css", 500, "<html>\r\n<body>\r\nCannot read file: /folder.css\r\n</body>\r\n</html>\r\n",
            "text/html; charset=utf-8"},
        {"/<b>.html", 404,
            "<html>\r\n<body>\r\nResource not found: /&lt;b&gt;.html\r\n</body>\r\n</html>\r\n",
            "text/html; charset=utf-8"},
        // Ways out of the folder.
        {"/../secret.html", 404,
            "<html>\r\n<body>\r\nResource not found: /../secret.html\r\n</body>\r\n</html>\r\n", nullptr},
        {"/x/../../secret.html", 404, "", nullptr},
        {"/%2e%2e/secret.html", 404, "", nullptr},
        {"/static/..%2f..%2fsecret.html", 404, "", nullptr},
        {"/..\\secret.html", 404, "", nullptr},
        {"/static\\..\\..\\secret.html", 404, "", nullptr},
        {"/link.html", 404, "", nullptr},
        {"/out/secret.html", 404, "", nullptr},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.target);
        const BrowserClientAnswer answer = get(QString::fromUtf8(testCase.target));
        ASSERT_EQ(answer.exitCode, 0) << answer.errors.toStdString();
        EXPECT_EQ(answer.status, testCase.status);
        // An empty body in a row with another status means not compared. For 200 it is compared
        // even then, so empty.html must really come back empty.
        if (!testCase.body.isEmpty() || testCase.status == 200) {
            EXPECT_EQ(answer.body, testCase.body);
        }
        // Checked for every row, since several refusals give no expected body.
        EXPECT_NE(answer.body, QByteArray("secret"));
        // No answer shows where the server keeps its files.
        EXPECT_FALSE(answer.body.contains(folder.path().toUtf8()));
        EXPECT_FALSE(answer.head.contains(folder.path().toUtf8()));
        if (testCase.contentType != nullptr) {
            EXPECT_EQ(
                browserClientHeaderValue(answer.head, "Content-Type"), QByteArray(testCase.contentType));
        }
        // The 204 is sent by the test's own handler, so only the file server's answers must have
        // this header, its errors included.
        if (testCase.status != 204) {
            EXPECT_EQ(browserClientHeaderValue(answer.head, "X-Content-Type-Options"), QByteArray("nosniff"));
        }
    }
}

TEST_F(BrowserClientFilesTest, EmbeddedArchiveServesTheClient)
{
    // Without a path of its own this reads the archive built into the program.
    WebClientSources sources;
    startServer(QString(), &sources);
    const BrowserClientAnswer root = get(QStringLiteral("/"));
    ASSERT_EQ(root.exitCode, 0) << root.errors.toStdString();
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.body, browserClientSourceFile(QStringLiteral("index.html")));
    EXPECT_EQ(browserClientHeaderValue(root.head, "Content-Type"), QByteArray("text/html; charset=utf-8"));

    const BrowserClientAnswer script = get(QStringLiteral("/static/js/app.js?v=2"));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, browserClientSourceFile(QStringLiteral("static/js/app.js")));
    EXPECT_EQ(
        browserClientHeaderValue(script.head, "Content-Type"), QByteArray("text/javascript; charset=utf-8"));

    const BrowserClientAnswer icon = get(QStringLiteral("/favicon.ico"));
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.body, browserClientSourceFile(QStringLiteral("favicon.ico")));

    // From the archive a missing file is answered with a bare line and not the folder's HTML page.
    // The line names the path as requested, with its ".." unresolved.
    const BrowserClientAnswer missing = get(QStringLiteral("/static/../missing.html"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QByteArray("Resource not found: /static/../missing.html"));

    // No other site may frame the client or run code in its name.
    for (const BrowserClientAnswer *answer : {&root, &script, &icon, &missing}) {
        EXPECT_EQ(browserClientHeaderValue(answer->head, "Content-Security-Policy"),
            QByteArray(
                "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self'; "
                "frame-ancestors 'none'; base-uri 'none'; form-action 'self'"));
        EXPECT_EQ(browserClientHeaderValue(answer->head, "X-Frame-Options"), QByteArray("DENY"));
    }
}

TEST(BrowserClientArchive, HoldsTheClientUnderItsFolderDeflated)
{
    const QByteArray archive = embeddedBrowserClientArchive();
    ASSERT_FALSE(archive.isEmpty());
    QMap<QString, QByteArray> files;
    ASSERT_TRUE(ZipUtil::extractToMemory(archive, &files));
    // Every entry must lie under the one top folder; a stray entry would fail here with its name.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        EXPECT_TRUE(it.key().startsWith(QLatin1String("sorbel_web_client/"))) << it.key().toStdString();
    }
    EXPECT_EQ(files.value(QStringLiteral("sorbel_web_client/index.html")),
        browserClientSourceFile(QStringLiteral("index.html")));
    EXPECT_TRUE(files.contains(QStringLiteral("sorbel_web_client/favicon.ico")));

    // The real archiver agrees: readable, and every entry deflated.
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile(QStringLiteral("sorbel_web_client.zip"), archive);
    QProcess unzip;
    // With -t unzip unpacks each entry in memory and compares its checksum, so this also finds
    // damage that a listing would not show.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    ASSERT_TRUE(unzip.waitForStarted(30000))
        << "unzip is missing: install it with scripts/install-dependencies.sh";
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    // The process object can be started again because its first run has finished. With -v the
    // listing shows each entry's compression method.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-v"), path});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QList<QByteArray> lines = unzip.readAllStandardOutput().split('\n');
    int fileEntries = 0;
    for (const QByteArray &line : lines) {
        // The slash keeps out the heading line, where the archive's own name reads
        // sorbel_web_client.zip; entries that end in a slash are folders, which have nothing to
        // compress.
        if (line.contains("sorbel_web_client/") && !line.trimmed().endsWith('/')) {
            ++fileEntries;
            EXPECT_TRUE(line.contains("Defl:")) << line.toStdString();
        }
    }
    // Keeps the loop from passing without having seen an entry, and shows that both readers find
    // the same number of files.
    EXPECT_EQ(fileEntries, files.size());
}

TEST_F(BrowserClientFilesTest, DamagedArchiveGivesNotFoundAndOneLoggedError)
{
    // In a ZIP file without a comment the closing record takes 22 bytes, so cutting 30 removes it
    // whole and 8 bytes of the directory before it. The size check makes sure that something is
    // left to open.
    QByteArray damaged = embeddedBrowserClientArchive();
    ASSERT_GT(damaged.size(), 64);
    // The end of the central directory is gone.
    damaged.chop(30);
    test_support::TemporaryFolder folder;
    WebClientSources sources(nullptr, folder.writeFile(QStringLiteral("damaged.zip"), damaged));
    startServer(QString(), &sources);
    // Set up before the first request, so that an error logged on first use of the archive is
    // counted.
    test_support::LogCapture log;
    for (const QString &target : {QStringLiteral("/"), QStringLiteral("/static/js/app.js")}) {
        const BrowserClientAnswer answer = get(target);
        ASSERT_EQ(answer.exitCode, 0) << answer.errors.toStdString();
        EXPECT_EQ(answer.status, 404);
    }
    int criticalLines = 0;
    for (const test_support::CapturedLogLine &line : log.lines()) {
        criticalLines += line.type == QtCriticalMsg ? 1 : 0;
    }
    // Two requests were answered with 404, but only one line may appear: the failure must not be
    // logged again for each request.
    EXPECT_EQ(criticalLines, 1);
}

TEST(BrowserClientFilesServer, WebRootFolderThroughTheWebFrontEnd)
{
    test_support::TemporaryFolder folder;
    folder.writeFile(QStringLiteral("web/index.html"), "<html>from the folder</html>");
    folder.writeFile(QStringLiteral("secret.html"), "secret");
    // The whole server with TLS, given the web folder as its second argument, so the front end's
    // own handling of targets is tested too.
    stream_test::StreamTestServer server(
        folder.filePath(QStringLiteral("server")), folder.filePath(QStringLiteral("web")));
    struct Case
    {
        const char *target;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"/", 200, "<html>from the folder</html>"},
        {"/../secret.html", 404, {}},
        // Not a file path: the processor answers it.
        {"/about", 404, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.target);
        QProcess curl;
        // With -k curl takes the server's certificate unchecked. The -w text adds a line break and
        // the status after the body, so the last line break parts the two even when the body has
        // line breaks itself.
        curl.start(QStringLiteral("curl"),
            {"-sS", "-k", "--http1.1", "--path-as-is", "-w", "\n%{http_code}",
                QStringLiteral("https://127.0.0.1:%1%2").arg(server.port()).arg(testCase.target)});
        ASSERT_TRUE(curl.waitForStarted(30000))
            << "curl is missing: install it with scripts/install-dependencies.sh";
        // This server too runs in the test's event loop, so the wait must keep it going.
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&curl] { return curl.state() == QProcess::NotRunning; }, 60000));
        const QByteArray output = curl.readAllStandardOutput();
        const qsizetype end = output.lastIndexOf('\n');
        EXPECT_EQ(output.mid(end + 1).toInt(), testCase.status);
        // The 404 rows leave the body open; only the status and the checks below apply to them.
        if (!testCase.body.isEmpty()) {
            EXPECT_EQ(output.left(end), testCase.body);
        }
        // The line break belongs to the pattern: the secret file's whole content would stand right
        // before the one from -w. The bare word could also turn up in an error that quotes the
        // requested path.
        EXPECT_FALSE(output.contains("secret\n")) << output.toStdString();
        EXPECT_FALSE(output.contains(folder.path().toUtf8()));
    }
}
