/*
 * Checks how a reply body becomes tokens and a server error, and what the print forms reveal. The
 * main test runs a table of bodies through PushTokenJsonUtil::fromJson() on a reply that already
 * holds an error, then compares tokens, error, details and log output with the row. It repeats the
 * parse through the reply's constructor, which must agree. A second test pins the exact print
 * forms for null and filled tokens.
 */
#include "push_token/PushTokenServerReply.h"
#include "push_token/PushTokenJsonUtil.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The values a token that is present should have. An absent optional stands for a null token,
// which differs from a token with an empty access token and an expiry.
struct ExpectedPushToken
{
    QByteArray accessToken;
    qint64 expiresAtSeconds;
};

void expectPushToken(const PushToken &token, const std::optional<ExpectedPushToken> &expected)
{
    if (!expected) {
        EXPECT_TRUE(token.isNull());
        EXPECT_EQ(token, PushToken());
        return;
    }
    EXPECT_FALSE(token.isNull());
    EXPECT_EQ(token.accessToken(), expected->accessToken);
    // The expected date goes through Qt's own conversion, so the row with 9223372036854775807
    // seconds is compared with whatever QDateTime makes of that count.
    EXPECT_EQ(token.expiresAt(), QDateTime::fromSecsSinceEpoch(expected->expiresAtSeconds, QTimeZone::utc()));
}

} // namespace

// The reply body of the push-token web service, member by member; missing and mistyped members
// never fail the parse.
TEST(PushTokenServerReplyTest, ReadsEveryFormOfReply)
{
    // One body and its expected outcome. The APNs expectation comes before the FCM one, whatever
    // the order in the JSON. A null critical means that the parse must log nothing at all.
    struct Case
    {
        const char *name;
        QByteArray body;
        bool parsed;
        std::optional<ExpectedPushToken> apns;
        std::optional<ExpectedPushToken> fcm;
        // The error's integer value after mapping, not the code in the body: 7 and 256 must both
        // come out as 100. Code 256 matters because cutting it to eight bits would give 0, which
        // reads as no error.
        quint8 serverError;
        QString details;
        const char *critical;
    };
    // One usable member makes a token non-null, while an empty object or array leaves it null.
    // Mistyped members fall back to an empty token or expiry 0, and so does the number 1e300, but
    // a numeric string counts as a number. Details are kept only with a nonzero error: code 0
    // drops "all fine", and 2.5 is read as 0 and drops "x". Most access tokens contain the word
    // "secret", which the print check at the end of the loop searches for; a new row should do the
    // same to be covered by it.
    const QList<Case> cases = {
        {"both tokens",
            R"({"tokens":{"fcm":{"access_token":"fcm-secret-1","expiration_time":1700000000},
                          "apns":{"access_token":"apns-secret-2","expiration_time":1700000600}}})",
            true, ExpectedPushToken {"apns-secret-2", 1700000600},
            ExpectedPushToken {"fcm-secret-1", 1700000000}, 0, {}, nullptr},
        {"an array counts as an empty object", "[]", true, std::nullopt, std::nullopt, 0, {}, nullptr},
        {"empty body", "", false, std::nullopt, std::nullopt, 0, {}, "Invalid json"},
        {"syntax error", R"({"tokens":)", false, std::nullopt, std::nullopt, 0, {}, "Invalid json"},
        {"fcm with an expiry only", R"({"tokens":{"fcm":{"expiration_time":1700000000}}})", true,
            std::nullopt, ExpectedPushToken {"", 1700000000}, 0, {}, nullptr},
        {"apns only", R"({"tokens":{"apns":{"access_token":"apns-secret-3","expiration_time":5}}})", true,
            ExpectedPushToken {"apns-secret-3", 5}, std::nullopt, 0, {}, nullptr},
        {"empty token objects", R"({"tokens":{"fcm":{},"apns":[]}})", true, std::nullopt, std::nullopt, 0, {},
            nullptr},
        {"expiry 0 is the epoch", R"({"tokens":{"fcm":{"access_token":"fcm-secret-4","expiration_time":0}}})",
            true, std::nullopt, ExpectedPushToken {"fcm-secret-4", 0}, 0, {}, nullptr},
        {"expiry as a numeric string",
            R"({"tokens":{"fcm":{"access_token":"fcm-secret-5","expiration_time":"1700000000"}}})", true,
            std::nullopt, ExpectedPushToken {"fcm-secret-5", 1700000000}, 0, {}, nullptr},
        {"mistyped members", R"({"tokens":{"fcm":{"access_token":17,"expiration_time":"soon"}}})", true,
            std::nullopt, ExpectedPushToken {"", 0}, 0, {}, nullptr},
        {"expiry beyond any date", R"({"tokens":{"fcm":{"access_token":"t","expiration_time":1e300}}})", true,
            std::nullopt, ExpectedPushToken {"t", 0}, 0, {}, nullptr},
        {"expiry string beyond any date",
            R"({"tokens":{"fcm":{"access_token":"t","expiration_time":"9223372036854775807"}}})", true,
            std::nullopt, ExpectedPushToken {"t", 9223372036854775807}, 0, {}, nullptr},
        {"server error code 0", R"({"server_error":{"code":0,"details":"all fine"}})", true, std::nullopt,
            std::nullopt, 0, {}, nullptr},
        {"server error code 3", R"({"server_error":{"code":3,"details":"quota"}})", true, std::nullopt,
            std::nullopt, 3, "quota", nullptr},
        {"server error code 7", R"({"server_error":{"code":7,"details":"odd"}})", true, std::nullopt,
            std::nullopt, 100, "odd", "Unhandled case: 7"},
        {"server error code 256", R"({"server_error":{"code":256}})", true, std::nullopt, std::nullopt, 100,
            "", "Unhandled case: 256"},
        {"server error code not integral", R"({"server_error":{"code":2.5,"details":"x"}})", true,
            std::nullopt, std::nullopt, 0, {}, nullptr},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        PushTokenServerReply reply;
        // The preset error shows whether the parse touches the reply: a body that parses without
        // an error must clear it, and a body that fails to parse must leave it alone.
        reply.setServerError(PushTokenServerError::Unknown, QStringLiteral("left from before"));
        const PushTokenServerReply before = reply;

        EXPECT_EQ(PushTokenJsonUtil::fromJson(testCase.body, &reply), testCase.parsed);
        if (!testCase.parsed) {
            // The reply is left as it was.
            EXPECT_EQ(reply.serverError(), before.serverError());
            EXPECT_EQ(reply.serverErrorDetails(), before.serverErrorDetails());
            // Starting afresh lets the common checks below run for failed rows too: they expect
            // null tokens, error 0 and no details, and the constructor must give the same for an
            // invalid body.
            reply = PushTokenServerReply();
        }
        expectPushToken(reply.pushTokens().apnsPushToken(), testCase.apns);
        expectPushToken(reply.pushTokens().fcmPushToken(), testCase.fcm);
        // The pair is null exactly when neither token is expected.
        EXPECT_EQ(reply.pushTokens().isNull(), !testCase.apns && !testCase.fcm);
        EXPECT_EQ(reply.serverError().intValue(), testCase.serverError);
        EXPECT_EQ(reply.serverErrorDetails(), testCase.details);
        // Checked before the constructor below parses the body again, so that the messages belong
        // to the first parse.
        if (testCase.critical)
            EXPECT_TRUE(log.contains(QtCriticalMsg, testCase.critical));
        else
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().first().text.toStdString();

        // Constructing from the body reads the same.
        const PushTokenServerReply constructed(testCase.body);
        EXPECT_EQ(constructed.pushTokens(), reply.pushTokens());
        EXPECT_EQ(constructed.serverError(), reply.serverError());

        // No print form shows a token.
        for (const QString &printForm : {reply.toString(), reply.pushTokens().toString(),
                 reply.pushTokens().fcmPushToken().toString(), reply.pushTokens().apnsPushToken().toString()})
            EXPECT_FALSE(printForm.contains("secret")) << printForm.toStdString();
    }
}

// The token "abc" must appear only as its length, 3. The constructor of PushTokens takes the APNs
// token first, so the last check has a null APNs token beside a filled FCM one.
TEST(PushTokenServerReplyTest, PrintFormsShowLengthsAndExpiries)
{
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    const PushToken token(QByteArray("abc"), epoch);
    EXPECT_EQ(token.toString(), "PushToken[m_accessToken.size()=3, m_expiresAt=" + epoch.toString() + "]");
    EXPECT_EQ(PushToken().toString(), "PushToken[Null]");
    EXPECT_EQ(PushTokens().toString(), "PushTokens[Null]");
    EXPECT_EQ(PushTokens(PushToken(), token).toString(),
        "PushTokens[m_apnsPushToken=PushToken[Null], m_fcmPushToken=" + token.toString() + "]");
}
