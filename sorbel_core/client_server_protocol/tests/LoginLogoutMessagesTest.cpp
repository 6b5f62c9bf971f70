/*
 * Checks how login, logout and health messages are read from argument lists, how they print, and
 * what is logged when they are refused. A helper builds login lists of a chosen length, which the
 * tests use as they are or extend with wrong elements. Secrets run through the whole set:
 * passwords, device tokens and session ids must not reach a print or a log line, where only their
 * lengths may stand. The last test sends a very long list through the general decoder to check
 * that the log line stays short.
 */
#include "core/NetworkMessage.h"
#include "diagnostics/ServerHealthRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"


#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using test_support::LogCapture;

namespace {

// Gives the id, user name and password at the least, so a size below 3 still yields three
// elements, and a size above 7 yields seven.
ArgList loginArgs(int size)
{
    ArgList args;
    args.appendInt32(3);
    args.appendString(QStringLiteral("anna"));
    args.appendString(QStringLiteral("hunter2"));
    if (size >= 4) {
        args.appendInt8(ClientType::Windows);
    }
    if (size >= 5) {
        args.appendString(QStringLiteral("device-token"));
    }
    if (size >= 6) {
        // False on purpose: a login without this element reads as true, so only false proves that
        // the element was read.
        args.appendBool(false);
    }
    if (size >= 7) {
        args.appendInt64(1);
    }
    return args;
}

} // namespace

TEST(LoginLogoutMessagesTest, LoginReadsItsOptionalGroupsByListSize)
{
    LogCapture log;
    struct Case
    {
        int size;
        ClientType clientType;
        const char *deviceToken;
        bool isSigned;
    };
    // Client type and device token are read as a pair. With four elements the type is present but
    // ignored, from five on both are taken, the sixth sets the flag, and the seventh is extra and
    // changes nothing.
    for (const Case &c : {Case {3, ClientType::Unknown, "", true}, Case {4, ClientType::Unknown, "", true},
             Case {5, ClientType::Windows, "device-token", true},
             Case {6, ClientType::Windows, "device-token", false},
             Case {7, ClientType::Windows, "device-token", false}}) {
        const LoginRequest request = LoginRequest::fromArgs(loginArgs(c.size));
        ASSERT_FALSE(request.isNull()) << c.size;
        EXPECT_EQ(request.requestId(), 3);
        EXPECT_EQ(request.userName(), "anna");
        EXPECT_EQ(request.password(), "hunter2");
        EXPECT_EQ(request.clientType(), c.clientType) << c.size;
        EXPECT_EQ(request.clientDeviceToken(), c.deviceToken) << c.size;
        EXPECT_EQ(request.isClientSignedByProductionCertificate(), c.isSigned) << c.size;
    }
    // A fourth element of a four-element list is not read, whatever its kind.
    ArgList four = loginArgs(3);
    four.appendString(QStringLiteral("anything"));
    EXPECT_FALSE(LoginRequest::fromArgs(four).isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LoginLogoutMessagesTest, LoginRefusesMistypedPresentElementsWithoutShowingSecrets)
{
    ArgList wrongClientType = loginArgs(3);
    // An Int16 where an Int8 belongs. The device token after it is needed, because with four
    // elements the client type would not be read and the login would be accepted.
    wrongClientType.appendInt16(1);
    wrongClientType.appendString(QStringLiteral("device-token"));
    ArgList wrongFlag = loginArgs(5);
    // An Int8 as the sixth element, where a Bool belongs.
    wrongFlag.appendInt8(1);
    ArgList wrongPassword;
    wrongPassword.appendInt32(3);
    wrongPassword.appendString(QStringLiteral("anna"));
    wrongPassword.appendInt64(7);
    for (const ArgList &args : {wrongClientType, wrongFlag, wrongPassword}) {
        // A new capture for each list, so the count of one line belongs to this refusal alone.
        LogCapture log;
        const LoginRequest request = LoginRequest::fromArgs(args);
        EXPECT_TRUE(request.isNull());
        // The id 3 could be read, but a refused login keeps nothing of it.
        EXPECT_EQ(request.requestId(), 0);
        ASSERT_EQ(log.lines().size(), 1);
        const QString line = log.lines().first().text;
        EXPECT_TRUE(line.startsWith("Wrong args:")) << line.toStdString();
        EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
        EXPECT_FALSE(line.contains("device-token")) << line.toStdString();
        // The user name "anna" is masked as well: the log shows a string's kind and length, not
        // its text.
        EXPECT_TRUE(line.contains("String(length=4)")) << line.toStdString();
    }
    // Checked apart from the loop, since wrongPassword holds no string of seven characters.
    LogCapture log;
    EXPECT_TRUE(LoginRequest::fromArgs(wrongClientType).isNull());
    EXPECT_TRUE(log.lines().first().text.contains("String(length=7)"));
}

TEST(LoginLogoutMessagesTest, LoginWithUnknownClientTypeStaysValid)
{
    ArgList args = loginArgs(3);
    // Right in kind but no known client type. Unlike a wrong kind, this is logged and read as
    // Unknown, and the login stays valid.
    args.appendInt8(9);
    // Brings the list to five elements, without which the 9 would not be looked at.
    args.appendString(QString());
    LogCapture log;
    const LoginRequest request = LoginRequest::fromArgs(args);
    EXPECT_FALSE(request.isNull());
    EXPECT_EQ(request.clientType(), ClientType::Unknown);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().text.startsWith("Unexpected intValue:"));
}

TEST(LoginLogoutMessagesTest, LoginPrintNeverShowsThePassword)
{
    const LoginRequest request(3, QStringLiteral("anna"), QStringLiteral("hunter2"), ClientType::Windows,
        QStringLiteral("device-token"), true);
    const QString text = request.toString();
    EXPECT_TRUE(text.startsWith("LoginRequest[requestId()=3, m_userName=anna, m_clientType.name()=Windows"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("device-token"));
    EXPECT_EQ(LoginRequest().toString(), "LoginRequest[Null]");
    // A null request answers false, whereas a login read without the flag answers true.
    EXPECT_FALSE(LoginRequest().isClientSignedByProductionCertificate());
}

TEST(LoginLogoutMessagesTest, LoginRefusalIsAnsweredByAFailedLoginResponse)
{
    const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(
        LoginRequest(17, QStringLiteral("anna"), QStringLiteral("x"), ClientType::Web, QString(), true),
        ResponseError(QStringLiteral("Not now")));
    ASSERT_FALSE(response.isNull());
    const auto *login = dynamic_cast<LoginResponse *>(response.data());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->type().value(), 8);
    EXPECT_FALSE(login->isNull());
    EXPECT_EQ(login->requestId(), 17);
    // An error made from a text alone gets code 1, which marks it as an error.
    EXPECT_EQ(login->error().errorCode(), 1);
    EXPECT_EQ(login->error().errorText(), "Not now");
    // The status is set along with the error, so a client that looks only at the status also sees
    // the failure.
    EXPECT_EQ(login->status(), LoginResponseStatus::UnknownError);
    EXPECT_TRUE(login->userSessionId().isEmpty());
    EXPECT_EQ(login->userId(), 0);
    EXPECT_FALSE(login->isCloudModeEnabled());
}

TEST(LoginLogoutMessagesTest, LoginResponseOptionalFieldsAndStatus)
{
    ArgList three;
    three.appendInt32(4);
    three.appendInt8(0);
    three.appendByteArray(QByteArray(32, '\x11'));
    const LoginResponse response = LoginResponse::fromArgs(three);
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response.status(), LoginResponseStatus::Success);
    // A successful login read without a user id gives -1, while a failed or null response has 0.
    EXPECT_EQ(response.userId(), -1);
    EXPECT_FALSE(response.isCloudModeEnabled());
    // The session id is a secret: only its length is printed.
    EXPECT_EQ(response.toString(),
        "LoginResponse[m_requestId=4, m_error=ResponseError[m_errorCode=0, m_errorText=], "
        "m_status.name()=Success, "
        "m_userSessionId.size()=32, m_userId=-1, m_isCloudModeEnabled=false]");
    // Unlike the null requests, a null login response still prints its fields, with the session id
    // again only as a length.
    EXPECT_EQ(LoginResponse().toString(),
        "LoginResponse[Null, m_status.name()=UnknownError, m_userSessionId.size()=0, m_userId=0, "
        "m_isCloudModeEnabled=false]");

    ArgList unknownStatus;
    unknownStatus.appendInt32(4);
    unknownStatus.appendInt8(12);
    unknownStatus.appendByteArray(QByteArray());
    LogCapture log;
    const LoginResponse withUnknown = LoginResponse::fromArgs(unknownStatus);
    EXPECT_FALSE(withUnknown.isNull());
    EXPECT_EQ(withUnknown.status(), LoginResponseStatus::UnknownError);
    EXPECT_EQ(log.lines().size(), 1);

    // The session id is valid here, but the fourth element has the wrong kind, so the whole list
    // is refused and logged. This is the case where the secret could slip into the log.
    ArgList secretInWrongList = three;
    secretInWrongList.appendString(QStringLiteral("not an Int64"));
    // Removes the line about status 12, so the count below is that of this refusal.
    log.clear();
    EXPECT_TRUE(LoginResponse::fromArgs(secretInWrongList).isNull());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().text.contains("ByteArray(length=32)"))
        << log.lines().first().text.toStdString();
}

TEST(LoginLogoutMessagesTest, LogoutAndHealthRequestsNeedTheirId)
{
    ArgList stringInstead;
    // A string of digits is not converted to an id.
    stringInstead.appendString(QStringLiteral("5"));
    LogCapture log;
    EXPECT_TRUE(LogoutRequest::fromArgs(stringInstead).isNull());
    const ServerHealthRequest health = ServerHealthRequest::fromArgs(ArgList());
    EXPECT_TRUE(health.isNull());
    EXPECT_EQ(health.requestId(), 0);
    EXPECT_EQ(health.toString(), "ServerHealthRequest[Null]");
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 2);
    // The same count as the line before, which shows that each of the two refusals logs one line
    // and nothing else is logged.
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_EQ(ServerHealthRequest(6).toString(), "ServerHealthRequest[requestId()=6]");
}

TEST(LoginLogoutMessagesTest, LogoutResponseWithMalformedErrorReadsAsFailure)
{
    ArgList args;
    args.appendInt32(5);
    // The element is a byte array as required, but its content is no readable error.
    args.appendByteArray(QByteArray::fromHex("ff01"));
    LogCapture log;
    const LogoutResponse response = LogoutResponse::fromArgs(args);
    // The response stays valid and keeps its id, so it can be matched to its request. The
    // unreadable error counts as a failure with code 1 and not as success.
    EXPECT_FALSE(response.isNull());
    EXPECT_EQ(response.requestId(), 5);
    EXPECT_TRUE(response.error().isError());
    EXPECT_EQ(response.error().errorCode(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "Invalid serializedResponseError");
}

TEST(LoginLogoutMessagesTest, LongRefusedLoginListIsLoggedInTimeLinearInItsLength)
{
    // Before login any peer may send this: the masked log text must not cost more than a
    // pass over the list (20,000 elements took about a minute when each element was cut
    // out of its own copy of the list). The time itself is a benchmark's figure: here the
    // line is checked to be cut like the list's own print form.
    ArgList args = loginArgs(3);
    // This wrong kind at index 3 causes the refusal, and with it the log line under test.
    args.appendInt16(1);
    ArgList nested;
    // The text contains a comma and a closing bracket, the same signs the print form uses. Masking
    // that cut the printed text at those signs would go wrong here.
    nested.appendString(QStringLiteral("a, b]"));
    args.appendArgList(nested);
    for (int i = 0; i < 20000; ++i) {
        args.appendBool(true);
    }

    LogCapture log;
    // The two bytes in front of the list carry the message type, so the login takes the path of a
    // received message and not a direct call to fromArgs.
    const std::unique_ptr<NetworkMessage> message(
        NetworkMessage::createFromByteArray(QByteArray::fromHex("0700") + args.toByteArray()));
    EXPECT_EQ(message, nullptr);
    ASSERT_FALSE(log.lines().isEmpty());
    const QString line = log.lines().first().text;
    // Numbers and flags appear with their values, strings only with their lengths, and this holds
    // inside the nested list too.
    EXPECT_TRUE(
        line.contains(QStringLiteral("String(length=7), Int16:1, ArgList[String(length=5)], Bool:true")))
        << line.left(200).toStdString();
    // Cut like the list's own print form: a few kilobytes, not one item per element.
    EXPECT_TRUE(line.endsWith(QStringLiteral(" more]\"")));
    // The 200 characters leave room for the text around the printed list.
    EXPECT_LE(line.size(), ArgList::MaxPrintLength + 200);
    EXPECT_FALSE(line.contains("hunter2"));
}
