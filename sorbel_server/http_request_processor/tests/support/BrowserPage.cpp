/*
 * Picks Firefox by its exact name and Chromium for anything else, and builds a polling wait on the
 * evaluate of whichever page it runs on.
 */
#include "support/BrowserPage.h"

#include "support/ChromiumPage.h"
#include "support/FirefoxPage.h"

#include "test_support/EventLoopWaiter.h"

namespace browser_test {

bool BrowserPage::waitUntil(const QString &expression, int timeoutMillis)
{
    return test_support::runEventLoopUntil(
        [this, &expression] {
            if (evaluate(expression).toBool()) {
                return true;
            }
            // Runs the event loop for 50 ms between attempts, so the page is not flooded with
            // evaluations.
            test_support::runEventLoopFor(50);
            return false;
        },
        timeoutMillis);
}

std::unique_ptr<BrowserPage> BrowserPage::create(const QString &browserName)
{
    if (browserName == QLatin1String("firefox")) {
        return std::make_unique<FirefoxPage>();
    }
    return std::make_unique<ChromiumPage>();
}

} // namespace browser_test
