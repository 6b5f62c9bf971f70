/*
 * Builds the HTML of the first-start welcome messages from fixed lines joined by newlines, with
 * links made by one helper from the address constants. The test user's text takes a password and
 * puts it into the markup, while the room text takes no input. The constants are filled during
 * static initialization, so neither text should be built from a static initializer in another
 * source file.
 */
#include "impl/WelcomeTexts.h"

#include <QStringList>

namespace initial_data_filler_impl {

// Placeholders on a reserved domain until the product's own addresses are given.
const QString WelcomeTexts::GettingStartedVideoUrl
    = QStringLiteral("https://sorbel.example/getting-started-video");
const QString WelcomeTexts::WebSiteUrl = QStringLiteral("https://sorbel.example");
const QString WelcomeTexts::WebSiteHostName = QStringLiteral("sorbel.example");
const QString WelcomeTexts::FeedbackUrl = QStringLiteral("https://sorbel.example/feedback");

namespace {

// Both markers are filled in one pass, so a %1 or %2 inside the address or the text stays as it
// is. Nothing is escaped: both arguments must already be valid HTML.
QString welcomeTextLink(const QString &url, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text);
}

} // namespace

QString WelcomeTexts::testUserText(const QString &password)
{
    // The empty first and last entries become a newline at the start and at the end of the text.
    // The password goes in unescaped, so a < or & in it would change the markup.
    const QStringList lines {
        QString(),
        QStringLiteral("<p>Hello, I'm a test user. You can log into my account to test chat functions</p>"),
        QStringLiteral("<ul>"),
        QStringLiteral("\t<li>My login and password is <em>") + password + QStringLiteral("</em>.</li>"),
        QStringLiteral("\t<li>Watch our ")
            + welcomeTextLink(GettingStartedVideoUrl, QStringLiteral("getting started"))
            + QStringLiteral(" tutorials"),
        QStringLiteral(" to learn how to use Sorbel test users.</li>"),
        QStringLiteral("</ul>"),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

QString WelcomeTexts::welcomeRoomText()
{
    // Some sentences run over two entries, so the join puts a newline inside them. The emoji lies
    // above U+FFFF and takes two QString units, hence fromUcs4.
    const QStringList lines {
        QString(),
        QStringLiteral("<h2>Welcome to Sorbel Messenger!") + QString::fromUcs4(U"\U0001F44B")
            + QStringLiteral("</h2>"),
        QStringLiteral("<p>You've successfully set up a new Sorbel server and can now begin creating your"),
        QStringLiteral(" collaboration space. Here's what you can do next:</p>"),
        QStringLiteral("<ul>"),
        QStringLiteral("\t<li>Watch our getting started ")
            + welcomeTextLink(GettingStartedVideoUrl, QStringLiteral("video guide")),
        QStringLiteral("to get acquainted with Sorbel setup and usage</li>"),
        QStringLiteral("\t<li>Use the test users Alice and Bob to practice and explore the platform</li>"),
        QStringLiteral("\t<li>Start setting up the collaboration environment for your team members when "
                       "you're ready</li>"),
        QStringLiteral("\t<li>Contact our live 24/7 support via live chat button at ")
            + welcomeTextLink(WebSiteUrl, WebSiteHostName) + QStringLiteral(" if you have issues</li>"),
        QStringLiteral("\t<li>Let us know what we can do to make Sorbel better via ")
            + welcomeTextLink(FeedbackUrl, QStringLiteral("feedback")) + QStringLiteral(" form</li>"),
        QStringLiteral("</ul>"),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace initial_data_filler_impl
