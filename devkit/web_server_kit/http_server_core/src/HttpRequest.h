#pragma once

#include "HttpCookie.h"
#include "HttpHeaders.h"
#include "HttpQueryItems.h"

#include <QList>
#include <QObject>
#include <QString>

class HttpRequestBody;
class QTcpSocket;

// One request as the application sees it. The kit fills it; the application reads it.
class HttpRequest : public QObject
{
    Q_OBJECT

public:
    enum Method {
        Get = 0,
        Head = 1,
        Post = 2,
        Put = 3,
        Delete = 4,
        Connect = 5,
        Options = 6,
        Trace = 7,
        Patch = 8,
    };
    Q_ENUM(Method)

    using QObject::QObject;

    // The connection's socket (not owned; a QSslSocket on TLS connections). Null when the
    // request was read from another device.
    virtual QTcpSocket *socket() const = 0;
    virtual Method method() const = 0;
    // The target up to the first '?', as received (not percent-decoded).
    virtual QString path() const = 0;
    // The target as received.
    virtual QString uri() const = 0;
    virtual const HttpHeaders &headers() const = 0;
    virtual const HttpQueryItems &queryItems() const = 0;
    virtual const QList<HttpCookie> &cookies() const = 0;
    // The body, owned by the request; complete when the application receives the request.
    virtual HttpRequestBody *body() const = 0;

    // The first cookie of that exact name, or the null cookie.
    HttpCookie cookie(const QString &name) const;
    // Segment index (from 0, empty segments dropped) of the path read as a decimal 64-bit
    // integer; false, out unchanged, when there is no such segment or it is not a number.
    bool pathSegmentToInt64(int index, qint64 *out) const;

    // The account (for example a user) whose share of the server's memory and spool budgets
    // the body counts against, besides the peer address's share. The application names it
    // while it vets the head, before any body byte is read; empty means none.
    void setBudgetAccount(const QString &account) { m_budgetAccount = account; }
    const QString &budgetAccount() const { return m_budgetAccount; }

    // The method named by text (the nine names, any letter case); false when none matches.
    static bool methodFromString(const QString &text, Method *out);
    // "Get", "Head", …
    static QString methodName(Method method);

private:
    QString m_budgetAccount;
};
