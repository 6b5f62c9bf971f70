#pragma once

#include "support/BrowserPage.h"

#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QWebSocket>

namespace browser_test {

// A page of Debian's headless firefox-esr, driven over WebDriver BiDi (the browser's own
// WebSocket endpoint, no driver program in between).
class FirefoxPage : public BrowserPage
{
public:
    ~FirefoxPage() override;

    bool start(const QString &profileFolder) override;
    bool navigate(const QString &url) override;
    QJsonValue evaluate(const QString &expression) override;
    QByteArray screenshotPng() override;
    QStringList consoleErrors() const override { return m_consoleErrors; }

private:
    // The result of one command; empty when it failed or did not come.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, int timeoutMillis = WaitMillis);

    QProcess m_process;
    QByteArray m_output;
    QWebSocket m_socket;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_replies;
    QStringList m_consoleErrors;
    QString m_context;
};

} // namespace browser_test
