// Registering an account before login: requirements, name check, verification code, registration.

#include "MessageDecodeCases.h"

#include "test_support/LogCapture.h"
#include "user_registration/CheckEmailAddressVerificationCodeRequest.h"
#include "user_registration/CheckEmailAddressVerificationCodeResponse.h"
#include "user_registration/IsUserNameAvailableRequest.h"
#include "user_registration/IsUserNameAvailableResponse.h"
#include "user_registration/SendEmailAddressVerificationCodeError.h"
#include "user_registration/SendEmailAddressVerificationCodeRequest.h"
#include "user_registration/SendEmailAddressVerificationCodeResponse.h"
#include "user_registration/UserSelfRegistrationError.h"
#include "user_registration/UserSelfRegistrationRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsResponse.h"
#include "user_registration/UserSelfRegistrationResponse.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace self_registration_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// The response cases here send no error element, yet a decoded response is expected to print code
// 0. A failed mail or registration travels in a separate Int8 field instead.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

QString maskedLine(const QString &maskedListText)
{
    // The double quotes are part of the logged line: ArgList[Int32:5] becomes Wrong args:
    // "ArgList[Int32:5]".
    return QStringLiteral("Wrong args: \"") + maskedListText + QLatin1Char('"');
}

// Element count and element type are both strict. A requirements response with one flag of two is
// null, and its first flag prints false although true was sent, so nothing of a half-read list
// survives. An Int8 of 1 is not taken for a Boolean true.
TEST(SelfRegistrationMessagesTest, RequirementsAndUserName)
{
    // Designated initializers follow the declaration order of the members, so a new case has to
    // keep name, decode, args, isNull, text, writtenArgs, logLines.
    checkDecodeCases({
        {.name = "requirements",
            .decode = fromArgsOf<UserSelfRegistrationRequirementsRequest>,
            .args = Args().int32(5),
            .text = "UserSelfRegistrationRequirementsRequest[requestId()=5]"},
        {.name = "open, verification required",
            .decode = fromArgsOf<UserSelfRegistrationRequirementsResponse>,
            .args = Args().int32(5).boolean(true).boolean(true),
            .text = "UserSelfRegistrationRequirementsResponse[m_requestId=5, " + NoError
                + ", m_isUserSelfRegistrationEnabled=true, m_isEmailVerificationRequired=true]"},
        {.name = "requirements without the second flag",
            .decode = fromArgsOf<UserSelfRegistrationRequirementsResponse>,
            .args = Args().int32(5).boolean(true),
            .isNull = true,
            .text = "UserSelfRegistrationRequirementsResponse[Null, m_isUserSelfRegistrationEnabled=false, "
                    "m_isEmailVerificationRequired=false]",
            .logLines = {WrongArgs}},
        {.name = "name check",
            .decode = fromArgsOf<IsUserNameAvailableRequest>,
            .args = Args().int32(5).string("maria"),
            .text = "IsUserNameAvailableRequest[requestId()=5, m_userName=maria]"},
        {.name = "available",
            .decode = fromArgsOf<IsUserNameAvailableResponse>,
            .args = Args().int32(5).boolean(true),
            .text
            = "IsUserNameAvailableResponse[m_requestId=5, " + NoError + ", m_isUserNameAvailable=true]"},
        {.name = "availability as an Int8",
            .decode = fromArgsOf<IsUserNameAvailableResponse>,
            .args = Args().int32(5).int8(1),
            .isNull = true,
            .text = "IsUserNameAvailableResponse[Null, m_isUserNameAvailable=false]",
            .logLines = {WrongArgs}},
    });
}

// A mail that could not be sent leaves m_error at code 0; the reason comes as an Int8 plus a text.
// An unknown Int8 keeps the response valid: 9 is logged, read as UnspecifiedError and written back
// as 8. A missing text makes the response null, even with an Int8 of 0.
TEST(SelfRegistrationMessagesTest, VerificationCode)
{
    const auto sent = fromArgsOf<SendEmailAddressVerificationCodeResponse>;
    checkDecodeCases({
        {.name = "send a code",
            .decode = fromArgsOf<SendEmailAddressVerificationCodeRequest>,
            .args = Args().int32(5).string("maria").string("maria@example.org"),
            .text = "SendEmailAddressVerificationCodeRequest[requestId()=5, m_userName=maria, "
                    "m_emailAddress=maria@example.org]"},
        {.name = "mail failed",
            .decode = sent,
            .args = Args().int32(5).int8(6).string("535 authentication failed"),
            .text = "SendEmailAddressVerificationCodeResponse[m_requestId=5, " + NoError
                + ", m_sendEmailAddressVerificationCodeError.name()=EmailSendingError, "
                  "m_errorString=535 authentication failed]"},
        {.name = "error 9 becomes UnspecifiedError",
            .decode = sent,
            .args = Args().int32(5).int8(9).string(""),
            .text = "SendEmailAddressVerificationCodeResponse[m_requestId=5, " + NoError
                + ", m_sendEmailAddressVerificationCodeError.name()=UnspecifiedError, m_errorString=]",
            .writtenArgs = Args().int32(5).int8(8).string(""),
            .logLines = {"Unhandled case: 9"}},
        {.name = "without its text",
            .decode = sent,
            .args = Args().int32(5).int8(0),
            .isNull = true,
            .text = "SendEmailAddressVerificationCodeResponse[Null, "
                    "m_sendEmailAddressVerificationCodeError.name()=NoError, m_errorString=]",
            .logLines = {WrongArgs}},
        {.name = "check a code: the code prints by its length",
            .decode = fromArgsOf<CheckEmailAddressVerificationCodeRequest>,
            .args = Args().int32(5).string("maria").string("maria@example.org").string("482913"),
            .text = "CheckEmailAddressVerificationCodeRequest[requestId()=5, m_userName=maria, "
                    "m_emailAddress=maria@example.org, m_verificationCode.size()=6]"},
        {.name = "check a code with an Int32 request id: the code masked",
            .decode = fromArgsOf<CheckEmailAddressVerificationCodeRequest>,
            .args = Args().int64(5).string("maria").string("m@example.org").string("482913"),
            .isNull = true,
            .text = "CheckEmailAddressVerificationCodeRequest[Null]",
            .logLines
            = {maskedLine("ArgList[Int64:5, String(length=5), String(length=13), String(length=6)]")}},
        {.name = "code valid",
            .decode = fromArgsOf<CheckEmailAddressVerificationCodeResponse>,
            .args = Args().int32(5).boolean(true),
            .text = "CheckEmailAddressVerificationCodeResponse[m_requestId=5, " + NoError
                + ", m_isVerificationCodeValid=true]"},
    });
}

// The request needs five elements in this order: request id, user name, password, e-mail address,
// code. Decoding sets no minimum password length, as abc passes with size 3, but a code that is
// absent or sent as a ByteArray makes the whole message null.
TEST(SelfRegistrationMessagesTest, Registration)
{
    const auto request = fromArgsOf<UserSelfRegistrationRequest>;
    // A null response prints NoError, the same name as after a successful registration. Code that
    // reads the error has to look at the null state first, or a malformed response passes for
    // success.
    const auto response = fromArgsOf<UserSelfRegistrationResponse>;
    // A wrong value and a wrong type end differently. Int8 9 has the right type, falls back to
    // UnspecifiedError and is written as 6; the verification code response writes the same 9 as 8,
    // because the two enumerations number that value differently. An Int16 of 2 makes the response
    // null.
    checkDecodeCases({
        {.name = "a three-character password and a code print their lengths",
            .decode = request,
            .args
            = Args().int32(5).string("maria").string("abc").string("maria@example.org").string("482913"),
            .text = "UserSelfRegistrationRequest[requestId()=5, m_userName=maria, m_password.size()=3, "
                    "m_emailAddress=maria@example.org, m_verificationCode.size()=6]"},
        {.name = "no code element: password and e-mail kept apart from the masked ones",
            .decode = request,
            .args = Args().int32(5).string("maria").string("abc").string("m@example.org"),
            .isNull = true,
            .text = "UserSelfRegistrationRequest[Null]",
            .logLines
            = {maskedLine("ArgList[Int32:5, String(length=5), String(length=3), String(length=13)]")}},
        {.name = "a ByteArray code: masked as well",
            .decode = request,
            .args = Args().int32(5).string("maria").string("abc").string("m@example.org").byteArray("482913"),
            .isNull = true,
            .text = "UserSelfRegistrationRequest[Null]",
            .logLines = {maskedLine("ArgList[Int32:5, String(length=5), String(length=3), String(length=13), "
                                    "ByteArray(length=6)]")}},
        {.name = "registered",
            .decode = response,
            .args = Args().int32(5).int8(0),
            .text = "UserSelfRegistrationResponse[m_requestId=5, " + NoError
                + ", m_userSelfRegistrationError.name()=NoError]"},
        {.name = "error 9 becomes UnspecifiedError",
            .decode = response,
            .args = Args().int32(5).int8(9),
            .text = "UserSelfRegistrationResponse[m_requestId=5, " + NoError
                + ", m_userSelfRegistrationError.name()=UnspecifiedError]",
            .writtenArgs = Args().int32(5).int8(6),
            .logLines = {"Unhandled case: 9"}},
        {.name = "error as an Int16",
            .decode = response,
            .args = Args().int32(5).int16(2),
            .isNull = true,
            .text = "UserSelfRegistrationResponse[Null, m_userSelfRegistrationError.name()=NoError]",
            .logLines = {WrongArgs}},
    });
}

// A cast puts values into the error types that fromInt would have replaced with UnspecifiedError.
// name() then returns the number as decimal text and logs it.
TEST(SelfRegistrationMessagesTest, ErrorNamesOutsideTheEnumerations)
{
    // Has to exist before the first name() call, since the two lines checked below come from those
    // calls.
    test_support::LogCapture log;
    EXPECT_EQ(UserSelfRegistrationError(UserSelfRegistrationError::Value(12)).name(), "12");
    EXPECT_EQ(
        SendEmailAddressVerificationCodeError(SendEmailAddressVerificationCodeError::Value(-3)).name(), "-3");
    // ASSERT leaves the test when the count is wrong, so at(0) and at(1) are not reached with an
    // index out of range.
    ASSERT_EQ(log.lines().size(), 2);
    // Decoding logs "Unhandled case:" for an unknown number, so the wording tells a bad value in
    // memory from one in a message.
    EXPECT_EQ(log.lines().at(0).text, "Unexpected m_value: 12");
    EXPECT_EQ(log.lines().at(1).text, "Unexpected m_value: -3");
    // Known numbers are kept. They are what the Int8 element of a message carries, so renumbering
    // an enumerator changes the meaning of messages for a peer that still uses the old numbers.
    EXPECT_EQ(UserSelfRegistrationError::fromInt(4).name(), "EmailAddressVerificationFailed");
    EXPECT_EQ(SendEmailAddressVerificationCodeError::fromInt(5).name(), "InvalidSmtpServerOptions");
}

} // namespace self_registration_messages_test
