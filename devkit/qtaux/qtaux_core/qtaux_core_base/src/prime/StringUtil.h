#pragma once

#include <QString>
#include <QStringList>

// Text helpers used across the system.
//
// The class-name functions take either a qualified name ("ns::Class::method") or the
// compiler's full function signature as Q_FUNC_INFO gives it
// ("QString ns::Class::toString() const", "static void ns::Class::f(const QList<int>&)",
// "ns::Class::method()::<lambda()>", "QString ns::Tmpl<T>::toString() const [with T = int]").
class StringUtil
{
public:
    StringUtil() = delete;

    // The last class name before the function name: "HandshakeResponse" for
    // "client_server_protocol::HandshakeResponse::toString". Logs at Critical and returns an
    // empty string when the argument is empty or has fewer than two name parts.
    static QString shortClassNameFromFullMethodName(const QString &fullMethodName);
    // The qualified class name: "client_server_protocol::HandshakeResponse" for the same text.
    // Fails like shortClassNameFromFullMethodName.
    static QString fullClassNameFromFullMethodName(const QString &fullMethodName);

    // The qualified function name of a full signature, without return type, parameters,
    // qualifiers and template-argument notes: "ns::Class::method". A qualified name comes
    // back unchanged. Logs nothing.
    static QString qualifiedMethodName(const QString &signature);
    // "Class::method" out of a signature or qualified name ("method" alone for a free
    // function). Logs nothing.
    static QString classAndMethodName(const QString &signature);

    // Every tag becomes one space, then every run of white space one space; not trimmed.
    static QString htmlToPlainText(const QString &html);
    // Splits at CR LF, CR and LF, keeping empty lines: "a\r\nb" gives a, b; "" gives one
    // empty line; a final line break gives a final empty line.
    static QStringList splitLines(const QString &text);
};
