#pragma once

#include <QString>

namespace initial_data_filler_impl {

// The HTML texts of the first-start welcome messages, and the addresses they link to.
class WelcomeTexts
{
public:
    static const QString GettingStartedVideoUrl;
    static const QString WebSiteUrl;
    static const QString WebSiteHostName;
    static const QString FeedbackUrl;

    // What a test user says in its private room with the administrator: how to log in as it.
    static QString testUserText(const QString &password);
    // The greeting in the public room "Welcome!".
    static QString welcomeRoomText();
};

} // namespace initial_data_filler_impl
