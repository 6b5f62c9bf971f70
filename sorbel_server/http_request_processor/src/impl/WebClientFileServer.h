#pragma once

#include <QByteArray>
#include <QString>

class PeerLogLimiter;
class HttpRequest;
class HttpResponse;

namespace http_request_processor_impl {

class WebClientSources;

// Answers a request for one of the browser client's files, from the web root folder when one
// is configured, else from the embedded archive. Only paths that look like a file of the
// client are served ("/", and names ending in html, js, css or ico); a path whose cleaned
// form leaves the web root folder (symbolic links resolved) is answered like a missing file.
// Answers never show a path of the server's disk: the absolute path of a missing or
// unreadable file goes to the log only. Files carry a Content-Type by their extension,
// "X-Content-Type-Options: nosniff", and a Content-Security-Policy that lets the page load
// only its own files and be framed by nobody.
class WebClientFileServer
{
public:
    // Answers with the file, a 404 or a 500 and returns true; returns false, sending nothing,
    // when the request path is not a file path. The lines about refused paths stay within the
    // limiter's share for the caller's address (all are logged without one).
    static bool serve(HttpRequest *request, HttpResponse *response, const QString &webRootDir,
        WebClientSources *sources, PeerLogLimiter *limiter = nullptr);

    // Puts the Content-Security-Policy and "X-Frame-Options: DENY" on an answer.
    static void setSecurityHeaders(HttpResponse *response);
    static const QString &contentSecurityPolicy();

    // Whether the path (the request target up to the first '?') names a file of the client.
    static bool isFilePath(const QString &path);
    // The Content-Type sent for a file path; empty when its extension is not known.
    static QString contentTypeOf(const QString &path);
    // The page around an error text: "<html>", "<body>", the text, "</body>", "</html>",
    // each line ended by CR LF.
    static QByteArray errorPage(const QString &text);

private:
    static void serveFromArchive(const QString &path, HttpResponse *response, WebClientSources *sources);
    static void serveFromFolder(HttpRequest *request, const QString &path, HttpResponse *response,
        const QString &webRootDir, PeerLogLimiter *limiter);
    static void sendFile(const QString &path, HttpResponse *response, const QByteArray &bytes);
};

} // namespace http_request_processor_impl
