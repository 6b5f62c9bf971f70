#include "listener/PlainHttpRedirect.h"

#include "ssl/SocketEncryption.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

#include <array>

namespace {

// What a detected head may be: the detection's read buffer holds no more.
constexpr qint64 PlainRedirectMaxHeadSize = 32768;

bool plainRedirectIsTokenName(QByteArrayView name)
{
    if (name.isEmpty()) {
        return false;
    }
    static const QByteArray separators("()<>@,;:\\\"/[]?={} \t");
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || separators.contains(c)) {
            return false;
        }
    }
    return true;
}

// Printable ASCII, and tabs where allowed: what reads alike as Latin-1 and as UTF-8.
bool plainRedirectIsPlainText(QByteArrayView text, bool allowsBlanks)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool isBlank = c == ' ' || c == '\t';
        if (isBlank ? !allowsBlanks : (u < 33 || u > 126)) {
            return false;
        }
    }
    return true;
}

bool plainRedirectIsMethod(QByteArrayView method)
{
    static const std::array<QByteArrayView, 9> methods
        = {"get", "head", "post", "put", "delete", "connect", "options", "trace", "patch"};
    for (const QByteArrayView known : methods) {
        if (method.size() == known.size() && method.compare(known, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QByteArrayView plainRedirectTrimmedValue(QByteArrayView value)
{
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t')) {
        value = value.sliced(1);
    }
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t')) {
        value.chop(1);
    }
    return value;
}

QString plainRedirectBracketed(QHostAddress address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4).toString();
    }
    // A link-local zone means nothing to the client.
    address.setScopeId(QString());
    return address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
}

} // namespace

PlainHttpRedirect::PlainHttpRedirect(const HostPort &listenHostPort, const QSslCertificate &certificate)
    : m_listenHostPort(listenHostPort)
    , m_fixedHostName(ownHostName(listenHostPort.host(), certificate, QHostAddress()))
{ }

bool PlainHttpRedirect::isValidHost(const QString &host, QString *port)
{
    // Labels may hold '_': intranet names often do, and browsers send them as they are.
    static const QRegularExpression expression(QStringLiteral( //
        "^(?:([A-Za-z0-9_](?:[A-Za-z0-9_-]*[A-Za-z0-9_])?"
        "(?:\\.[A-Za-z0-9_](?:[A-Za-z0-9_-]*[A-Za-z0-9_])?)*\\.?)"
        "|\\[([0-9A-Fa-f:.]+)\\])(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = expression.match(host);
    if (!match.hasMatch()) {
        return false;
    }
    if (match.capturedLength(1) > 253) {
        return false;
    }
    if (match.capturedLength(2) > 0
        && QHostAddress(match.captured(2)).protocol() != QAbstractSocket::IPv6Protocol) {
        return false;
    }
    if (match.capturedLength(3) > 0 && match.captured(3).toInt() > 65535) {
        return false;
    }
    if (port != nullptr) {
        *port = match.captured(3);
    }
    return true;
}

QString PlainHttpRedirect::ownHostName(
    const QString &listenHost, const QSslCertificate &certificate, const QHostAddress &localAddress)
{
    // The address the server was told to listen on, unless it is every address.
    const QHostAddress listenAddress(listenHost);
    if (!listenHost.isEmpty() && listenAddress.isNull() && isValidHost(listenHost)) {
        return listenHost;
    }
    if (!listenAddress.isNull() && listenAddress != QHostAddress::AnyIPv4
        && listenAddress != QHostAddress::AnyIPv6 && listenAddress != QHostAddress::Any) {
        return plainRedirectBracketed(listenAddress);
    }
    // Else the name the server's certificate is made out to.
    QStringList names = certificate.subjectAlternativeNames().values(QSsl::DnsEntry);
    names += certificate.subjectInfo(QSslCertificate::CommonName);
    for (const QString &name : std::as_const(names)) {
        if (!name.contains(QLatin1Char('*')) && name.contains(QLatin1Char('.')) && isValidHost(name)) {
            return name;
        }
    }
    // Else the address this connection reached.
    return localAddress.isNull() ? QString() : plainRedirectBracketed(localAddress);
}

QByteArray PlainHttpRedirect::answerTo(
    QByteArrayView head, const QHostAddress &localAddress, quint16 localPort) const
{
    if (head.size() > PlainRedirectMaxHeadSize || !head.endsWith("\r\n\r\n")) {
        return {};
    }
    // The lines without their CR LF; the last two are the end of the head.
    QByteArrayView rest = head.first(head.size() - 2);
    const auto nextLine = [&rest](QByteArrayView *line) {
        const qsizetype end = rest.indexOf("\r\n");
        if (end < 0) {
            return false;
        }
        *line = rest.first(end);
        rest = rest.sliced(end + 2);
        return true;
    };

    QByteArrayView requestLine;
    if (!nextLine(&requestLine)) {
        return {};
    }
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype secondSpace = firstSpace < 0 ? -1 : requestLine.indexOf(' ', firstSpace + 1);
    if (secondSpace < 0 || requestLine.indexOf(' ', secondSpace + 1) >= 0) {
        return {};
    }
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, secondSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(secondSpace + 1);
    if (!plainRedirectIsMethod(method) || target.isEmpty() || version.isEmpty()
        || !plainRedirectIsPlainText(target, false) || !plainRedirectIsPlainText(version, false)) {
        return {};
    }

    QByteArrayView host;
    bool hasHost = false;
    int fieldCount = 0;
    QByteArrayView line;
    while (nextLine(&line) && !line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || ++fieldCount > MaxFieldCount) {
            return {};
        }
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = plainRedirectTrimmedValue(line.sliced(colon + 1));
        if (!plainRedirectIsTokenName(name) || !plainRedirectIsPlainText(value, true)) {
            return {};
        }
        const auto is = [&name](QByteArrayView lowerCase) {
            return name.size() == lowerCase.size() && name.compare(lowerCase, Qt::CaseInsensitive) == 0;
        };
        // A body, or the promise of one, is for the web server to read or refuse.
        if (is("content-length") || is("transfer-encoding") || is("content-type") || is("expect")) {
            return {};
        }
        if (is("host") && !hasHost) {
            hasHost = true;
            host = value;
        }
    }
    if (!rest.isEmpty()) {
        return {};
    }

    const QString hostText = QString::fromLatin1(host).trimmed();
    const bool isRedirect = !hostText.isEmpty() && isValidHost(hostText);

    QByteArray answer = isRedirect ? QByteArrayLiteral("HTTP/1.1 301 Moved Permanently\r\n")
                                   : QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n");
    answer += "Access-Control-Allow-Headers: Authorization, Origin, X-Requested-With, Content-Type, Accept, "
              "X-Filter\r\n"
              "Access-Control-Allow-Methods: HEAD, GET, OPTIONS, POST, PUT, DELETE\r\n"
              "Cache-Control: private, max-age=0, s-maxage=0, no-cache, no-store\r\n"
              "X-Content-Type-Options: nosniff\r\n";
    if (isRedirect) {
        // Nothing of the Host field is used: the name is the server's own, and so is the port
        // (the one it was told to listen on, else the one this connection reached).
        const int port = m_listenHostPort.port() > 0 ? int(m_listenHostPort.port()) : int(localPort);
        QByteArray location = "https://"
            + (m_fixedHostName.isEmpty() ? plainRedirectBracketed(localAddress) : m_fixedHostName).toUtf8();
        if (port > 0 && port != 443) {
            location += ':' + QByteArray::number(port);
        }
        // Only a path may follow: a target such as "@evil.example/" would turn the server's
        // name into user information in front of another host.
        location += target.startsWith('/') ? target.toByteArray() : QByteArrayLiteral("/");
        answer += "Location: " + location + "\r\n";
    }
    answer += "Connection: close\r\nContent-Length: 0\r\n\r\n";
    return answer;
}

QByteArray PlainHttpRedirect::answerFor(QTcpSocket *socket) const
{
    const QByteArray buffered = SocketEncryption::peek(socket, PlainRedirectMaxHeadSize);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        return {};
    }
    return answerTo(QByteArrayView(buffered).first(end + 4), socket->localAddress(), socket->localPort());
}
