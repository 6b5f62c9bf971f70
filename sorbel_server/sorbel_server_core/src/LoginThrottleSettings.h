#pragma once

#include <QtGlobal>

// How hard the login throttle is. Every field has the production value as its default; the
// command line sets the thresholds, tests shorten or shrink the rest.
struct LoginThrottleSettings
{
    static constexpr int DefaultMaxFailuresPerUserNameAndAddress = 5;
    static constexpr int DefaultMaxFailuresPerAddress = 100;
    static constexpr qint64 DefaultWindowMillis = 15 * 60 * 1000;
    static constexpr int DefaultMaxPendingLoginsPerAddress = 50;
    // No delay is longer: a client that waits for it without pinging keeps its connection.
    static constexpr qint64 LongestDelayMillis = 30 * 1000;

    // Failures of one user name from one peer address within the window before that name's
    // attempts from that address are delayed.
    int maxFailuresPerUserNameAndAddress = DefaultMaxFailuresPerUserNameAndAddress;
    // Failures from one peer address, whatever the names, within the window before the
    // address's attempts are delayed (guessing across accounts). A name that logged in from
    // the address recently is not delayed by this count.
    int maxFailuresPerAddress = DefaultMaxFailuresPerAddress;
    qint64 windowMillis = DefaultWindowMillis;
    // The first delay; each further failure doubles it up to the ceiling.
    qint64 firstDelayMillis = 1000;
    qint64 maxDelayMillis = LongestDelayMillis;
    // How long a successful login of a name from an address lets that name through the
    // address's count.
    qint64 recentSuccessMillis = 12 * 3600 * 1000;
    // Logins under way (not answered yet) from one peer address; one connection has at most one.
    int maxPendingLoginsPerAddress = DefaultMaxPendingLoginsPerAddress;
    // The most entries kept; the least recently used give way.
    qsizetype maxUserNameAndAddressEntries = 50000;
    qsizetype maxAddressEntries = 20000;
    qsizetype maxRecentSuccessEntries = 20000;
};
