/*
 * Builds a fixed list of raw request streams, some well formed and some broken.
 */
#include "HttpRequestSeeds.h"

QList<QByteArray> httpRequestSeeds()
{
    // The first part's content holds "--Xy" and "--XyQ", which start like the delimiter but are
    // not it. The second part has neither headers nor content.
    const QByteArray multipart("POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n\r\n"
                               "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a b\"\r\n\r\n"
                               "a\rb\r\n--Xy\r\n--XyQ\r\n--XyZ\r\n\r\n\r\n--XyZ--\r\n");
    // chopped(2) removes the last CR LF and the next literal puts it back, so a GET directly
    // follows the upload.
    return {
        "GET /a/b?x=1+2&y=%2B&z&w=1=2?q=3 HTTP/1.1\r\nHost: h:1\r\nCookie: a=1; b=x=y;; c; d = 4\r\n\r\n",
        "POST /p HTTP/1.1\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhelloGET / "
        "HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 19\r\n\r\nGET /c HTTP/1.1\r\n\r\n",
        "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
        multipart,
        multipart.chopped(2) + "\r\nGET / HTTP/1.1\r\n\r\n",
        "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 30\r\n\r\n"
        "--XyZ\r\n\r\nx\r\n--XyZ--\r\nepilog",
        "get  / HTTP/1.1\r\n\r\n",
        "\r\n",
    };
}
