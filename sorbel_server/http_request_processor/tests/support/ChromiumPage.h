#pragma once

#include "support/BrowserPage.h"

#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QWebSocket>

namespace browser_test {

// A page of Debian's headless chromium, driven over its DevTools protocol.
class ChromiumPage : public BrowserPage
{
public:
    ~ChromiumPage() override;

    bool start(const QString &profileFolder) override;
    bool navigate(const QString &url) override;
    QJsonValue evaluate(const QString &expression) override;
    QByteArray screenshotPng() override;
    QStringList consoleErrors() const override { return m_consoleErrors; }

private:
    bool open(const QString &webSocketUrl);
    // The result of one command; empty when it failed or did not come.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, int timeoutMillis = WaitMillis);

    QProcess m_process;
    QWebSocket m_socket;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_replies;
    QStringList m_consoleErrors;
};

} // namespace browser_test
