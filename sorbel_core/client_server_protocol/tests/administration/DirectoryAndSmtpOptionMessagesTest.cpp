// The messages of the directory-server and SMTP options and of the test e-mail.

#include "AdministrationSamples.h"
#include "MessageDecodeCases.h"

#include "DirectoryServerOptions.h"
#include "SmtpServerOptions.h"
#include "core/ResponseError.h"
#include "prime/ToStringBuilder.h"
#include "server_property/DirectoryServerOptionsChangedEvent.h"
#include "server_property/DirectoryServerOptionsRequest.h"
#include "server_property/DirectoryServerOptionsResponse.h"
#include "server_property/SendTestEmailRequest.h"
#include "server_property/SendTestEmailResponse.h"
#include "server_property/SetDirectoryServerOptionsRequest.h"
#include "server_property/SetSmtpServerOptionsRequest.h"
#include "server_property/SmtpServerOptionsChangedEvent.h"
#include "server_property/SmtpServerOptionsRequest.h"
#include "server_property/SmtpServerOptionsResponse.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace directory_and_smtp_option_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using administration_samples::directoryServerOptionsSample;
using administration_samples::smtpServerOptionsSample;

namespace {

// Responses print their request id and error ahead of their own fields, so this prefix fits just
// the cases that decode with request id 1 and no error. A case with another id needs its own text.
// SendTestEmailResponse starts with it too, although its argument list carries no error element.
const QString optionNoErrorPart
    = QStringLiteral("m_requestId=1, m_error=ResponseError[m_errorCode=0, m_errorText=]");

// The "Wrong args:" line of a list whose element at the position holds bytes of that length.
QString maskedOptionsElement(const QByteArray &bytes)
{
    // Three bytes give ByteArray(length=3). The length is taken from the real encoding and not
    // written as a number, so the expected log lines follow the sample record when its encoding
    // grows or shrinks.
    return QStringLiteral("ByteArray(length=%1)").arg(bytes.size());
}

} // namespace

// Covers the request, response, set and change event of the directory-server options by decoding
// hand-built argument lists. Two outcomes are kept apart: an empty options element gives a valid
// message with a null record, while a wrong element type or count gives a null message and a log
// line.
TEST(DirectoryAndSmtpOptionMessagesTest, DirectoryServerOptions)
{
    // The expected texts and bytes come from this one record, so the cases prove that a message
    // carries the record unchanged, not how the record itself is encoded.
    const DirectoryServerOptions options = directoryServerOptionsSample(QStringLiteral("ldap.example.org"));
    const QByteArray optionsBytes = options.toByteArray();
    const QString optionsText = options.toString();
    // Expected in two situations: a valid message whose options element was empty, and a refused
    // message whose printed form still lists its fields.
    const QString nullText = DirectoryServerOptions().toString();
    // Null messages print in one of two ways here. The plain request and the event shrink to
    // [Null], while the set request still lists its fields with id 0, the null record and false.
    // The refused set lacks just its third element, and its log line names the two elements it
    // got, the options by length.
    checkDecodeCases({
        {.name = "get",
            .decode = fromArgsOf<DirectoryServerOptionsRequest>,
            .args = Args().int32(1),
            .text = "DirectoryServerOptionsRequest[requestId()=1]"},
        {.name = "get without an id",
            .decode = fromArgsOf<DirectoryServerOptionsRequest>,
            .args = Args().string("1"),
            .isNull = true,
            .text = "DirectoryServerOptionsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "response",
            .decode = fromArgsOf<DirectoryServerOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(optionsBytes),
            .text = "DirectoryServerOptionsResponse[" + optionNoErrorPart
                + ", m_directoryServerOptions=" + optionsText + "]",
            .check =
                [options](const NetworkMessage &message) {
                    // The cast is unchecked, so the type named here has to match the one in the
                    // decode of the same case.
                    const DirectoryServerOptions &read
                        = static_cast<const DirectoryServerOptionsResponse &>(message)
                              .directoryServerOptions();
                    EXPECT_EQ(read, options);
                    // The port is compared with a literal as well, so the check does not rest on
                    // the record's own equality alone.
                    EXPECT_EQ(read.hostPort().port(), 636);
                }},
        {.name = "response with empty options: the null record",
            .decode = fromArgsOf<DirectoryServerOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(""),
            .text = "DirectoryServerOptionsResponse[" + optionNoErrorPart
                + ", m_directoryServerOptions=" + nullText + "]",
            .check =
                [](const NetworkMessage &message) {
                    // The message stays valid while its record is null: the case sets no isNull
                    // and expects no log line. The event with one empty element follows the same
                    // rule.
                    EXPECT_TRUE(static_cast<const DirectoryServerOptionsResponse &>(message)
                                    .directoryServerOptions()
                                    .isNull());
                }},
        {.name = "set",
            .decode = fromArgsOf<SetDirectoryServerOptionsRequest>,
            .args = Args().int32(1).byteArray(optionsBytes).boolean(true),
            .text = "SetDirectoryServerOptionsRequest[requestId()=1, m_directoryServerOptions=" + optionsText
                + ", m_changeAdminPassword=true]"},
        {.name = "set of two elements",
            .decode = fromArgsOf<SetDirectoryServerOptionsRequest>,
            .args = Args().int32(1).byteArray(optionsBytes),
            .isNull = true,
            .text = "SetDirectoryServerOptionsRequest[requestId()=0, m_directoryServerOptions=" + nullText
                + ", m_changeAdminPassword=false]",
            .logLines = {"Wrong args: \"ArgList[Int32:1, " + maskedOptionsElement(optionsBytes) + "]\""}},
        {.name = "event",
            .decode = fromArgsOf<DirectoryServerOptionsChangedEvent>,
            .args = Args().byteArray(optionsBytes),
            .text = "DirectoryServerOptionsChangedEvent[m_directoryServerOptions=" + optionsText + "]"},
        {.name = "event of one empty element",
            .decode = fromArgsOf<DirectoryServerOptionsChangedEvent>,
            .args = Args().byteArray(""),
            .text = "DirectoryServerOptionsChangedEvent[m_directoryServerOptions=" + nullText + "]"},
        {.name = "event with the options as a String",
            .decode = fromArgsOf<DirectoryServerOptionsChangedEvent>,
            .args = Args().string("ldap"),
            .isNull = true,
            .text = "DirectoryServerOptionsChangedEvent[Null]",
            .logLines = {"Wrong args: \"ArgList[String(length=4)]\""}},
    });
}

// Decodes the SMTP option messages from lists with right and wrong element types. The type of an
// element counts and not just its value: an id sent as Int32:1 is accepted, the same id as Int64:1
// refuses the whole message, and so does an error element sent as a String.
TEST(DirectoryAndSmtpOptionMessagesTest, SmtpServerOptions)
{
    const SmtpServerOptions options = smtpServerOptionsSample(QStringLiteral("smtp.example.org"));
    const QByteArray optionsBytes = options.toByteArray();
    const QString optionsText = options.toString();
    const QString nullText = SmtpServerOptions().toString();
    // The record reads no empty bytes without a line of its own.
    const QString emptyOptionsLine = QStringLiteral("\"Cannot read QString by index 0\"");
    // Empty options still give a valid response, but unlike the directory record the SMTP record
    // logs that it cannot read its first element. So that case expects a log line without isNull.
    // The refused response prints Null in place of its id and error and then still shows its
    // options, a form between the bare [Null] and the full field list.
    checkDecodeCases({
        {.name = "get",
            .decode = fromArgsOf<SmtpServerOptionsRequest>,
            .args = Args().int32(1),
            .text = "SmtpServerOptionsRequest[requestId()=1]"},
        {.name = "response",
            .decode = fromArgsOf<SmtpServerOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(optionsBytes),
            .text
            = "SmtpServerOptionsResponse[" + optionNoErrorPart + ", m_smtpServerOptions=" + optionsText + "]",
            .check =
                [options](const NetworkMessage &message) {
                    const SmtpServerOptions &read
                        = static_cast<const SmtpServerOptionsResponse &>(message).smtpServerOptions();
                    // The text comparison would miss a field that toString leaves out, so the
                    // records are compared as values too.
                    EXPECT_EQ(read, options);
                    EXPECT_EQ(read.smtpServerPort(), 587);
                }},
        {.name = "response with empty options: the null record",
            .decode = fromArgsOf<SmtpServerOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(""),
            .text
            = "SmtpServerOptionsResponse[" + optionNoErrorPart + ", m_smtpServerOptions=" + nullText + "]",
            .logLines = {emptyOptionsLine}},
        {.name = "set",
            .decode = fromArgsOf<SetSmtpServerOptionsRequest>,
            .args = Args().int32(1).byteArray(optionsBytes),
            .text = "SetSmtpServerOptionsRequest[requestId()=1, m_smtpServerOptions=" + optionsText + "]"},
        {.name = "set with an Int64 id",
            .decode = fromArgsOf<SetSmtpServerOptionsRequest>,
            .args = Args().int64(1).byteArray(optionsBytes),
            .isNull = true,
            .text = "SetSmtpServerOptionsRequest[requestId()=0, m_smtpServerOptions=" + nullText + "]",
            .logLines = {"Wrong args: \"ArgList[Int64:1, " + maskedOptionsElement(optionsBytes) + "]\""}},
        {.name = "event",
            .decode = fromArgsOf<SmtpServerOptionsChangedEvent>,
            .args = Args().byteArray(optionsBytes),
            .text = "SmtpServerOptionsChangedEvent[m_smtpServerOptions=" + optionsText + "]"},
        {.name = "response whose error element is a String: the options shown by length",
            .decode = fromArgsOf<SmtpServerOptionsResponse>,
            .args = Args().int32(1).string("").byteArray(optionsBytes),
            .isNull = true,
            .text = "SmtpServerOptionsResponse[Null, m_smtpServerOptions=" + nullText + "]",
            .logLines = {"Wrong args: \"ArgList[Int32:1, String(length=0), "
                + maskedOptionsElement(optionsBytes) + "]\""}},
    });
}

// Checks the request for a test e-mail and its answer. The answer has two elements, the id and a
// text. A failure travels as that text, so the printed error part still shows code 0 while
// m_errorText holds "Connection refused".
TEST(DirectoryAndSmtpOptionMessagesTest, TestEmail)
{
    // The last case sends three elements, with encoded error bytes where the text belongs. The
    // list is refused as a whole, so the printed m_errorText is empty even though a String follows
    // the error bytes.
    checkDecodeCases({
        {.name = "request",
            .decode = fromArgsOf<SendTestEmailRequest>,
            .args = Args().int32(1).string("ops@example.org"),
            .text = "SendTestEmailRequest[requestId()=1, m_recipientEmailAddress=ops@example.org]"},
        {.name = "failed",
            .decode = fromArgsOf<SendTestEmailResponse>,
            .args = Args().int32(1).string("Connection refused"),
            .text = "SendTestEmailResponse[" + optionNoErrorPart + ", m_errorText=Connection refused]"},
        {.name = "a peer's error element in place of the text",
            .decode = fromArgsOf<SendTestEmailResponse>,
            .args = Args().int32(1).byteArray(ResponseError(QStringLiteral("no")).toByteArray()).string("no"),
            .isNull = true,
            .text = "SendTestEmailResponse[Null, m_errorText=]",
            .logLines = {WrongArgs}},
    });
}

} // namespace directory_and_smtp_option_messages_test
