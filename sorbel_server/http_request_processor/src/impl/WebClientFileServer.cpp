/*
 * Serves the browser client over HTTP. serve filters the request path, sets the security headers,
 * maps "/" to the index page and then hands over to the folder or the archive branch. Each branch
 * either sends its own error answer or ends in sendFile, which adds the type and status. The
 * folder branch has to resolve and check the real path on disk, whereas the archive branch only
 * looks a name up in memory. The class keeps no state besides constant static strings and
 * patterns, so the caller passes in the folder, the sources and the limiter.
 */
#include "impl/WebClientFileServer.h"

#include "diagnostics/PeerLogLimiter.h"

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "impl/WebClientSources.h"
#include "misc/FileUtil.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

namespace http_request_processor_impl {

namespace {

// Joins the folder and the request path and cleans the result: backslashes become '/',
// repeated '/' collapse, "." segments drop and ".." removes the segment before it.
QString cleanedWebClientFilePath(const QString &webRootDir, const QString &path)
{
    QString joined = webRootDir + QLatin1Char('/') + path;
    // cleanPath treats a backslash as a separator only on Windows, so it is replaced first and
    // "..\" segments are resolved on other platforms as well.
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With the folder "/srv/web", the path "/js/../app.js" gives "/srv/web/app.js", while
    // "/../x.js" gives "/srv/x.js". The second has left the folder; this function does not refuse
    // it, the caller's comparison does.
    return QDir::cleanPath(joined);
}

} // namespace

const QString &WebClientFileServer::contentSecurityPolicy()
{
    // The page's script and style are files of its own (no inline code); its fetches and its
    // event stream go to the same origin; pictures may be made in the page.
    static const QString policy = QStringLiteral(
        "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
    return policy;
}

void WebClientFileServer::setSecurityHeaders(HttpResponse *response)
{
    response->headers().setHeader(QStringLiteral("Content-Security-Policy"), contentSecurityPolicy());
    // Says the same as frame-ancestors 'none', for browsers that do not know that directive.
    response->headers().setHeader(QStringLiteral("X-Frame-Options"), QStringLiteral("DENY"));
}

// The match is case-sensitive: "/INDEX.HTML" is not a file path, and serve returns false for it.
bool WebClientFileServer::isFilePath(const QString &path)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:^/$|^\\S+.html$|^\\S+.js$|^\\S+.css$|^\\S+.ico$)$"));
    return pattern.match(path).hasMatch();
}

// Compares case-sensitively, as isFilePath does. For an empty result sendFile sets no
// Content-Type.
QString WebClientFileServer::contentTypeOf(const QString &path)
{
    if (path.endsWith(QLatin1String(".html"))) {
        return QStringLiteral("text/html; charset=utf-8");
    }
    if (path.endsWith(QLatin1String(".js"))) {
        // Module scripts load only with a JavaScript type.
        return QStringLiteral("text/javascript; charset=utf-8");
    }
    if (path.endsWith(QLatin1String(".css"))) {
        return QStringLiteral("text/css; charset=utf-8");
    }
    if (path.endsWith(QLatin1String(".ico"))) {
        return QStringLiteral("image/x-icon");
    }
    return QString();
}

// The text goes into the page as it is, so callers must escape whatever comes from the request, as
// serveFromFolder does with toHtmlEscaped.
QByteArray WebClientFileServer::errorPage(const QString &text)
{
    return QStringLiteral("<html>\r\n<body>\r\n%1\r\n</body>\r\n</html>\r\n").arg(text).toUtf8();
}

bool WebClientFileServer::serve(HttpRequest *request, HttpResponse *response, const QString &webRootDir,
    WebClientSources *sources, PeerLogLimiter *limiter)
{
    QString path = request->path();
    if (!isFilePath(path)) {
        return false;
    }
    // Set after the path test, so a false return leaves the response untouched, and before the
    // branches, so error answers carry these headers too.
    setSecurityHeaders(response);
    if (path == QLatin1String("/")) {
        // Replaced only after isFilePath has accepted "/", so that the lookup and contentTypeOf
        // both see a name with an extension.
        path = QStringLiteral("/index.html");
    }
    if (!webRootDir.isEmpty()) {
        serveFromFolder(request, path, response, webRootDir, limiter);
    } else {
        serveFromArchive(path, response, sources);
    }
    return true;
}

void WebClientFileServer::serveFromArchive(
    const QString &path, HttpResponse *response, WebClientSources *sources)
{
    const QByteArray bytes = sources != nullptr ? sources->fileContent(path) : QByteArray();
    // Empty bytes stand for a missing file, so null sources, an archive that failed to unpack and
    // an entry of zero length all end as 404.
    if (bytes.isEmpty()) {
        response->setStatusCode(404);
        // As plain text the path needs no HTML escaping, unlike in the error pages of the folder
        // branch.
        response->setContentType(QStringLiteral("text/plain; charset=utf-8"));
        response->headers().setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
        response->sendMessageBody((QStringLiteral("Resource not found: ") + path).toUtf8());
        return;
    }
    sendFile(path, response, bytes);
}

void WebClientFileServer::serveFromFolder(HttpRequest *request, const QString &path, HttpResponse *response,
    const QString &webRootDir, PeerLogLimiter *limiter)
{
    const QString cleanedPath = cleanedWebClientFilePath(webRootDir, path);
    // canonicalFilePath is empty for a path that does not exist, so a missing root folder makes
    // each request fail the test below.
    const QString rootPath = QFileInfo(webRootDir).canonicalFilePath();
    // Symbolic links resolved: what the path really names must lie inside the folder.
    const QString realPath = QFileInfo(cleanedPath).canonicalFilePath();
    // The '/' after the root keeps out siblings that share its prefix: with the root "/srv/web",
    // the file "/srv/web-old/a.js" starts with the root but not with "/srv/web/".
    const bool isInsideRoot = !rootPath.isEmpty() && !realPath.isEmpty()
        && (realPath == rootPath || realPath.startsWith(rootPath + QLatin1Char('/')));
    response->headers().setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    if (!isInsideRoot) {
        const QTcpSocket *socket = request != nullptr ? request->socket() : nullptr;
        const QHostAddress peer = socket != nullptr ? socket->peerAddress() : QHostAddress();
        // A real path that is not empty means that the file exists but was not found to lie inside
        // the root, which is worth a warning; a missing file gets only a debug line. The client
        // receives the same 404 for both.
        if (!realPath.isEmpty()) {
            static const QString line
                = QStringLiteral("Refused a browser client path that leads out of the web root folder:");
            if (limiter == nullptr || limiter->admit(peer, line)) {
                qWarning().noquote() << line << path;
            }
        } else {
            static const QString line = QStringLiteral("Browser client file not found:");
            if (limiter == nullptr || limiter->admit(peer, line)) {
                qDebug().noquote() << line << path << "at" << QFileInfo(cleanedPath).absoluteFilePath();
            }
        }
        response->setStatusCode(404);
        response->setContentType(QStringLiteral("text/html; charset=utf-8"));
        response->sendMessageBody(errorPage(QStringLiteral("Resource not found: ") + path.toHtmlEscaped()));
        return;
    }
    QByteArray bytes;
    // Reads realPath, the name that was compared with the root, and not cleanedPath, which may
    // still contain links.
    if (!FileUtil::readAll(realPath, &bytes)) {
        // FileUtil has logged the absolute path and why it failed.
        response->setStatusCode(500);
        response->setContentType(QStringLiteral("text/html; charset=utf-8"));
        response->sendMessageBody(errorPage(QStringLiteral("Cannot read file: ") + path.toHtmlEscaped()));
        return;
    }
    sendFile(path, response, bytes);
}

void WebClientFileServer::sendFile(const QString &path, HttpResponse *response, const QByteArray &bytes)
{
    // The type follows the requested name, not the target of a link: "app.js" linked to another
    // file still goes out as JavaScript.
    const QString contentType = contentTypeOf(path);
    if (!contentType.isEmpty()) {
        response->setContentType(contentType);
    }
    response->headers().setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    response->setStatusCode(200);
    response->sendMessageBody(bytes);
}

} // namespace http_request_processor_impl
