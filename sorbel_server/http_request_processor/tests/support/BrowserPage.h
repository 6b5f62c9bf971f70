#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>

namespace browser_test {

// One page of a headless browser that the test starts itself, with a fresh profile in the
// given folder, accepting the test server's self-signed certificate. A browser or driver
// that is missing or does not answer is a test failure (recorded where it happens).
class BrowserPage
{
public:
    // How long a browser may take to start, answer a command or load a page: a headless
    // browser starting on a busy machine takes tens of seconds.
    static constexpr int WaitMillis = 120000;

    virtual ~BrowserPage() = default;

    // Starts the browser and takes its first page; false when that failed.
    virtual bool start(const QString &profileFolder) = 0;
    // Loads the address and waits until the page has loaded.
    virtual bool navigate(const QString &url) = 0;
    // The value of a script in the page (promises awaited); null when it failed.
    virtual QJsonValue evaluate(const QString &expression) = 0;
    // A PNG of the page.
    virtual QByteArray screenshotPng() = 0;
    // What the browser's console has shown as errors since the start: the page's own
    // console.error lines, uncaught exceptions, refused loads and policy violations.
    virtual QStringList consoleErrors() const = 0;

    // Waits until the script's value is true.
    bool waitUntil(const QString &expression, int timeoutMillis = WaitMillis);

    // "chromium" or "firefox".
    static std::unique_ptr<BrowserPage> create(const QString &browserName);
};

} // namespace browser_test
