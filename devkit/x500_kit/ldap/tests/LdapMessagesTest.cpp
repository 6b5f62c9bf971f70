/*
 * Checks how LDAP messages turn into octets and back, with short hex vectors in place of a server.
 * Requests are built, wrapped in the outer SEQUENCE and compared octet for octet, or unwrapped
 * again and compared by the components of the operation. Responses go the other way: the content
 * of the SEQUENCE, without its header, is decoded to a message whose m_type tells which class to
 * cast to. The last part cuts messages off the front of a receive buffer, driven by a table of
 * cases. The decoding and framing tests also hold a log capture, since whether a failure is logged
 * is part of the expected result.
 */
#include <gtest/gtest.h>

#include "Asn1ArgList.h"
#include "LdapSearchEqualityMatchFilter.h"
#include "LdapSearchOptions.h"
#include "LdapSearchPresentFilter.h"
#include "impl/LDAPMessage.h"
#include "impl/LDAPMessageAddRequest.h"
#include "impl/LDAPMessageBindRequest.h"
#include "impl/LDAPMessageBindResponse.h"
#include "impl/LDAPMessageCompareRequest.h"
#include "impl/LDAPMessageDeleteRequest.h"
#include "impl/LDAPMessageModifyDNRequest.h"
#include "impl/LDAPMessageModifyRequest.h"
#include "impl/LDAPMessageSearchRequest.h"
#include "impl/LDAPMessageSearchResultDone.h"
#include "impl/LDAPMessageSearchResultEntry.h"
#include "impl/LDAPMessageSequence.h"
#include "impl/LDAPMessageUnbindRequest.h"
#include "impl/LDAPUtils.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

using ldap_impl::LDAPMessage;
using ldap_impl::LDAPMessageSequence;

namespace {

QByteArray messagesHex(const char *hex)
{
    // fromHex skips characters that are not hex digits, so the spaces in the vectors merely group
    // tags, lengths and values. A mistyped letter is skipped just as quietly and changes how the
    // remaining digits pair up.
    return QByteArray::fromHex(hex);
}

QByteArray wireForm(const LDAPMessage &message)
{
    // toByteArray puts the outer tag 30 and the length in front of the content, giving the form
    // that takeFirst cuts up on the receiving side.
    return LDAPMessageSequence::fromMessage(message).toByteArray();
}

// The protocol operation's components of a request, as the server would read them.
Asn1ArgList requestComponents(const LDAPMessage &message)
{
    Asn1ArgList outer;
    Asn1ArgList elements;
    QByteArray operation;
    Asn1ArgList components;
    // Element 0 of the outer octets is the SEQUENCE; inside it, element 0 is the message id and
    // element 1 the operation. These are EXPECTs because gtest's ASSERT macros return without a
    // value, which does not compile in a function that returns one.
    EXPECT_TRUE(Asn1ArgList::fromByteArray(wireForm(message), &outer));
    EXPECT_TRUE(outer.getSequence(0, &elements));
    // With false the element comes without its own tag and length, which leaves just the
    // components for the next split.
    EXPECT_TRUE(elements.getElement(1, false, &operation));
    EXPECT_TRUE(Asn1ArgList::fromByteArray(operation, &components));
    return components;
}

} // namespace

TEST(LdapRequests, WireFormVectors)
{
    // A delete request has no inner list: 4a is [APPLICATION 10] primitive and the DN's octets
    // follow directly. Three octets of id and six of operation make the outer length 09.
    EXPECT_EQ(wireForm(ldap_impl::LDAPMessageDeleteRequest(5, QStringLiteral("cn=x"))),
        messagesHex("30090201054a04636e3d78"));
    EXPECT_EQ(wireForm(ldap_impl::LDAPMessageUnbindRequest(3)), messagesHex("300502010342 00"));

    // The limits 0 and 8 come out as 020100 and 020108, behind the scope 0a0102 and the
    // dereferencing 0a0103.
    const LdapSearchOptions search(QStringLiteral("o=x"), LdapSearchOptions::WholeSubtree,
        LdapSearchOptions::DerefAlways, 0, 8, false,
        QSharedPointer<LdapSearchEqualityMatchFilter>::create(QStringLiteral("uid"), QByteArray("abc")),
        {QStringLiteral("uid")});
    const QByteArray searchBytes = wireForm(ldap_impl::LDAPMessageSearchRequest(2, search));
    // The operation's length 27 hex is 39 octets: 5 for the base, 15 for the five short fields, 12
    // for the filter [3] and 7 for the attribute list. Adding 3 for the id and 2 for the
    // operation's header gives 44, the 2c in front.
    EXPECT_EQ(searchBytes,
        messagesHex("302c020102632704036f3d780a01020a010302010002010801010 "
                    "0a30a04037569640403616263300504037569 64"));
    EXPECT_EQ(searchBytes.size(), 46);

    // Giving the copy another filter pointer leaves search with its equality filter. A present
    // filter is [7] primitive around the bare attribute name: 87, 03, uid.
    LdapSearchOptions present = search;
    present.m_filter = QSharedPointer<LdapSearchPresentFilter>::create(QStringLiteral("uid"));
    EXPECT_TRUE(
        wireForm(ldap_impl::LDAPMessageSearchRequest(2, present)).contains(messagesHex("8703756964")));

    // Version 3, the DN, the password as [0]; texts in UTF-8.
    EXPECT_EQ(
        wireForm(ldap_impl::LDAPMessageBindRequest(1, QStringLiteral("cn=\u00e9"), QStringLiteral("pw"))),
        messagesHex("3013 020101 600e 020103 0405636e3dc3a9 80027077"));
    // The anonymous bind: both empty.
    EXPECT_EQ(wireForm(ldap_impl::LDAPMessageBindRequest(1, QString(), QString())),
        messagesHex("300c 020101 6007 020103 0400 8000"));
    // Message ids past 32767 take three octets and more.
    EXPECT_EQ(wireForm(ldap_impl::LDAPMessageUnbindRequest(65536)), messagesHex("3007 0203010000 4200"));
}

TEST(LdapRequests, ModifyDnWritesTheNewSuperiorOnlyWhenGiven)
{
    // A null new superior is left out altogether, not written as an empty element. The flag true
    // is encoded as 0101ff.
    const Asn1ArgList without = requestComponents(ldap_impl::LDAPMessageModifyDNRequest(
        4, QStringLiteral("uid=a,o=x"), QStringLiteral("uid=b"), true, QString()));
    EXPECT_EQ(without.size(), 3);
    EXPECT_EQ(without.toByteArray(), messagesHex("0409 7569643d612c6f3d78 0405 7569643d62 0101ff"));

    const Asn1ArgList with = requestComponents(ldap_impl::LDAPMessageModifyDNRequest(
        4, QStringLiteral("uid=a,o=x"), QStringLiteral("uid=b"), false, QStringLiteral("o=y")));
    // An ASSERT, because the element at index 3 is read next.
    ASSERT_EQ(with.size(), 4);
    QByteArray superior;
    // Here true keeps the header in the result, so the comparison covers the tag 80 as well as the
    // text.
    ASSERT_TRUE(with.getElement(3, true, &superior));
    EXPECT_EQ(superior, messagesHex("8003 6f3d79"));
}

TEST(LdapRequests, AttributesAddModifyAndCompare)
{
    // An attribute is its name followed by a SET of its values. Without values the SET is still
    // written, as 3100, so there are two elements either way.
    EXPECT_EQ(ldap_impl::LDAPUtils::ldapAttributeToAsn1Args(LdapAttribute(QStringLiteral("cn"), {"ab"}))
                  .toByteArray(),
        messagesHex("0402636e 3104 04026162"));
    EXPECT_EQ(
        ldap_impl::LDAPUtils::ldapAttributeToAsn1Args(LdapAttribute(QStringLiteral("cn"), {})).toByteArray(),
        messagesHex("0402636e 3100"));

    const LdapAttribute cn(QStringLiteral("cn"), {"ab"});
    // ff00d8 is not valid UTF-8 and contains a zero octet, so this fails if values pass through a
    // text conversion or a zero-terminated string.
    const LdapAttribute photo(QStringLiteral("jpegPhoto"), {messagesHex("ff00d8")});
    // Each attribute has its own SEQUENCE in the list: 12 octets for cn and 20 for the photo make
    // 32, the 20 hex of the list's length.
    EXPECT_EQ(requestComponents(ldap_impl::LDAPMessageAddRequest(6, QStringLiteral("o=x"), {cn, photo}))
                  .toByteArray(),
        messagesHex(
            "04036f3d78 3020 300a 0402636e 3104 04026162 3012 04096a70656750686f746f 3105 0403ff00d8"));

    // Replace is written as ENUMERATED 2 in front of the attribute; 3 and 12 octets give the
    // change its length 0f.
    const QList<LdapModifyOption> changes {LdapModifyOption(LdapModifyOption::Replace, cn)};
    EXPECT_EQ(requestComponents(ldap_impl::LDAPMessageModifyRequest(7, QStringLiteral("o=x"), changes))
                  .toByteArray(),
        messagesHex("04036f3d78 3011 300f 0a0102 300a 0402636e 3104 04026162"));

    EXPECT_EQ(requestComponents(ldap_impl::LDAPMessageCompareRequest(
                                    8, QStringLiteral("o=x"), QStringLiteral("cn"), messagesHex("00ff")))
                  .toByteArray(),
        messagesHex("04036f3d78 3008 0402636e 040200ff"));
    // Two octets of outer header and three of message id come first, so the octet at index 5 is
    // the operation's tag: 6e, [APPLICATION 14] constructed.
    EXPECT_EQ(
        wireForm(ldap_impl::LDAPMessageCompareRequest(8, QStringLiteral("o=x"), QStringLiteral("cn"), "a"))
            .mid(5, 1),
        messagesHex("6e"));
}

TEST(LdapRequests, SearchOptionsAndValueHelpers)
{
    // The constructor turns negative limits into 0, which LDAP reads as no limit set by the
    // client.
    const LdapSearchOptions options(QStringLiteral("o=x"), LdapSearchOptions::BaseObject,
        LdapSearchOptions::NeverDerefAliases, -5, -1, true, nullptr, {});
    EXPECT_EQ(options.m_sizeLimit, 0);
    EXPECT_EQ(options.m_timeLimit, 0);
    // A search without a filter writes no components rather than a wrong request.
    EXPECT_EQ(ldap_impl::LDAPMessageSearchRequest(1, options).protocolOpArgs().size(), 0);

    EXPECT_TRUE(utf8ListToStringList({}).isEmpty());
    // A lone ff is invalid UTF-8 and becomes U+FFFD; the bad value keeps its place in the list
    // instead of being dropped.
    EXPECT_EQ(utf8ListToStringList({messagesHex("c3a9"), "ab", messagesHex("ff")}),
        QStringList({QStringLiteral("\u00e9"), QStringLiteral("ab"), QStringLiteral("\ufffd")}));
    // Null stands for no attribute at all. A named attribute with an empty value list is a real
    // one, and code that tests m_isNull must see the difference.
    EXPECT_TRUE(LdapAttribute().m_isNull);
    EXPECT_FALSE(LdapAttribute(QStringLiteral("cn"), {}).m_isNull);
}

TEST(LdapResponses, DecodeTheHandledOperations)
{
    test_support::LogCapture log;
    // Decoding starts at the message id, not at the outer tag 30, so the input has the form of a
    // sequence's m_content. The tag 61, [APPLICATION 1], selects the bind response.
    const auto bind = LDAPMessage::createFromByteArray(messagesHex("020107 6107 0a0100 0400 0400"));
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->m_type, LDAPMessage::BindResponseType);
    EXPECT_EQ(bind->m_messageId, 7);
    EXPECT_FALSE(bind->m_isNull);
    // static_cast checks nothing at run time; it relies on m_type having named the class.
    EXPECT_EQ(static_cast<ldap_impl::LDAPMessageBindResponse &>(*bind).m_result.m_code.value(), 0);
    EXPECT_TRUE(bind->protocolOpArgs().isEmpty());

    // A message id of three octets, then controls [0] after the operation: read, ignored.
    const auto done = LDAPMessage::createFromByteArray(
        messagesHex("0203010000 6507 0a0120 0400 0400 a01e 301c 0416 "
                    "312e322e3834302e3131333535362e312e342e333139 3002 3000"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->m_type, LDAPMessage::SearchResultDoneType);
    EXPECT_EQ(done->m_messageId, 65536);
    EXPECT_EQ(static_cast<ldap_impl::LDAPMessageSearchResultDone &>(*done).m_result.m_code.value(), 32);

    // These five share the plain result layout, so the same tail serves them all. The low five
    // bits of the tag are the type: 6b hex and 1f hex give 11.
    for (const auto &[tag, type] :
        QList<QPair<const char *, int>> {{"67", 7}, {"69", 9}, {"6b", 11}, {"6d", 13}, {"6f", 15}}) {
        const auto response = LDAPMessage::createFromByteArray(
            messagesHex("020102") + messagesHex(tag) + messagesHex("07 0a0106 0400 0400"));
        ASSERT_NE(response, nullptr) << tag;
        EXPECT_EQ(response->m_type, type);
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LdapResponses, SearchResultEntries)
{
    // uid=a,o=x with cn: one value, member: no values, jpegPhoto: binary octets.
    const QByteArray entryBytes = messagesHex("020102 6435 0409 7569643d612c6f3d78 3028"
                                              "300b 0402636e 3105 0403616263"
                                              "300a 04066d656d626572 3100"
                                              "300d 04056a7065673f 3104 040200ff");
    const auto message = LDAPMessage::createFromByteArray(entryBytes);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->m_type, LDAPMessage::SearchResultEntryType);
    // The reference points into the message, so the message has to outlive it.
    const LdapEntry &entry = static_cast<ldap_impl::LDAPMessageSearchResultEntry &>(*message).m_entry;
    EXPECT_FALSE(entry.m_isNull);
    EXPECT_EQ(entry.m_dn, QStringLiteral("uid=a,o=x"));
    ASSERT_EQ(entry.m_attributes.size(), 3);
    EXPECT_EQ(entry.m_attributes[0].m_name, QStringLiteral("cn"));
    EXPECT_EQ(entry.m_attributes[0].m_values, QList<QByteArray>({"abc"}));
    // The attribute sent as 3100 must stay in the list, present but without values.
    EXPECT_TRUE(entry.m_attributes[1].m_values.isEmpty());
    EXPECT_FALSE(entry.m_attributes[1].m_isNull);
    EXPECT_EQ(entry.m_attributes[2].m_values, QList<QByteArray>({messagesHex("00ff")}));

    // An empty DN with an empty attribute list is a valid entry. An empty m_dn is therefore no
    // sign of failure; m_isNull is.
    const auto emptyDn = LDAPMessage::createFromByteArray(messagesHex("020102 6404 0400 3000"));
    ASSERT_NE(emptyDn, nullptr);
    EXPECT_FALSE(emptyDn->m_isNull);
    EXPECT_TRUE(static_cast<ldap_impl::LDAPMessageSearchResultEntry &>(*emptyDn).m_entry.m_dn.isEmpty());

    // An INTEGER among the values: the whole entry is null, and so is the message.
    test_support::LogCapture log;
    const auto bad
        = LDAPMessage::createFromByteArray(messagesHex("020102 6410 0400 300c 0402636e 3106 020105 040161"));
    // The pointer is set although decoding failed, so callers have to test m_isNull as well. With
    // type and id both -1 the message cannot be matched to a request, yet the object is still a
    // search entry, which the cast below depends on.
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->m_isNull);
    EXPECT_EQ(bad->m_type, -1);
    EXPECT_EQ(bad->m_messageId, -1);
    EXPECT_TRUE(static_cast<ldap_impl::LDAPMessageSearchResultEntry &>(*bad).m_entry.m_isNull);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LdapResponses, UnhandledOperationsAreLoggedAndGiveNull)
{
    // In turn: an extended response, a bare SEQUENCE, a search request, a search result reference
    // and a context tag. They are well formed, which is why they are logged, unlike malformed
    // input.
    for (const char *hex :
        {"020101 7800", "020101 3000", "020101 6300", "020101 73 03 040161", "020101 a000"}) {
        // A new capture in each round keeps earlier cases out of the count.
        test_support::LogCapture log;
        EXPECT_EQ(LDAPMessage::createFromByteArray(messagesHex(hex)), nullptr) << hex;
        EXPECT_EQ(log.linesContaining(QStringLiteral("Unhandled LDAPMessage: ")).size(), 1) << hex;
    }
    // A large unhandled operation is shown by its front only.
    test_support::LogCapture log;
    // The logged size includes the operation's own header: 4 octets of 7882ffff and 65535 of
    // content make 65539. Inside, 0482fffb takes 4 octets and leaves 65531, fffb hex, for the
    // filler.
    EXPECT_EQ(
        LDAPMessage::createFromByteArray(messagesHex("020101 7882ffff 0482fffb") + QByteArray(0xfffb, 'x')),
        nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_LT(log.lines().first().text.size(), 400);
    EXPECT_TRUE(log.lines().first().text.endsWith(QStringLiteral("(65539 octets)")));
}

TEST(LdapResponses, MalformedMessagesGiveNullSilently)
{
    test_support::LogCapture log;
    // In turn: nothing, an OCTET STRING where the id belongs, an id without an operation, a tag
    // without a length, a length of 8 with 7 octets present, a stray octet after the operation,
    // and a five-octet id too large for 32 bits.
    for (const char *hex : {"", "0400 6107 0a0100 0400 0400", "020107", "020107 61",
             "020107 6108 0a0100 0400 0400", "020107 6103 0a0100 05", "0205 0102030405 6100"}) {
        EXPECT_EQ(LDAPMessage::createFromByteArray(messagesHex(hex)), nullptr) << hex;
    }
    EXPECT_TRUE(log.lines().isEmpty());

    // Components that do not decode: a null response message, logged by the result decoder.
    const auto wrong = LDAPMessage::createFromByteArray(messagesHex("020107 6107 020100 0400 0400"));
    // The operation is known and only its content is wrong, INTEGER 02 in place of ENUMERATED 0a,
    // so there is a message object to carry the failure in m_isNull.
    ASSERT_NE(wrong, nullptr);
    EXPECT_TRUE(wrong->m_isNull);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Wrong args.")));
}

struct FramingCase
{
    // Also becomes the suffix of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char *name;
    QByteArray buffer;
    // Incomplete asks for more octets and a later retry; Malformed and TooLarge are already
    // decided from the header.
    LDAPMessageSequence::TakeStatus status;
    QByteArray content;
    // What takeFirst must leave in the buffer, such as the start of the next message.
    QByteArray rest;
};

class LdapFraming : public testing::TestWithParam<FramingCase>
{
};

TEST_P(LdapFraming, CutsTheFirstMessage)
{
    const FramingCase &c = GetParam();
    test_support::LogCapture log;
    // A copy, since takeFirst shortens the buffer it is given and the parameter is const.
    QByteArray buffer = c.buffer;
    LDAPMessageSequence::TakeStatus status = LDAPMessageSequence::TakeStatus::Taken;
    const LDAPMessageSequence sequence = LDAPMessageSequence::takeFirst(buffer, &status);
    EXPECT_EQ(status, c.status);
    // Any status other than Taken must come with a null sequence.
    EXPECT_EQ(sequence.m_isNull, c.status != LDAPMessageSequence::TakeStatus::Taken);
    EXPECT_EQ(sequence.m_content, c.content);
    EXPECT_EQ(buffer, c.rest);
    EXPECT_TRUE(log.lines().isEmpty());
}

namespace {

// A complete bind response: the header 300c and 12 octets of content. Its first seven octets, used
// as half a message, include the whole header, so the length is known but not yet reached.
const QByteArray FramingBind = QByteArray::fromHex("300c02010761070a010004000400");
const QByteArray FramingBindContent = QByteArray::fromHex("02010761070a010004000400");

QByteArray framingLongMessage(int contentSize)
{
    Asn1ArgList content;
    // The 5 is the string's own header: the tag, 83 and three length octets. That holds for values
    // of 65536 to 16777215 octets, so the helper suits only sizes in that range.
    content.appendOctetString(QByteArray(contentSize - 5, 'v'));
    LDAPMessageSequence sequence;
    sequence.m_isNull = false;
    sequence.m_content = content.toByteArray();
    return sequence.toByteArray();
}

} // namespace

// Garbage is skipped up to the first octet 30, even if the message after it is unfinished. Without
// any 30, 1024 octets are kept and 1025 are dropped. A length may have up to four octets: 3080 and
// 3085 are refused at their second octet, while 308400 waits for more. The cap is inclusive:
// 02000000 hex, 33554432, is still awaited, and one more is TooLarge before any content arrives.
// Both refusals leave the buffer as it was.
INSTANTIATE_TEST_SUITE_P(Table, LdapFraming,
    testing::Values(
        FramingCase {"One", FramingBind, LDAPMessageSequence::TakeStatus::Taken, FramingBindContent, ""},
        FramingCase {"OneAndAHalf", FramingBind + FramingBind.left(7), LDAPMessageSequence::TakeStatus::Taken,
            FramingBindContent, FramingBind.left(7)},
        FramingCase {"Two", FramingBind + FramingBind, LDAPMessageSequence::TakeStatus::Taken,
            FramingBindContent, FramingBind},
        FramingCase {"GarbageInFront", "abc" + FramingBind, LDAPMessageSequence::TakeStatus::Taken,
            FramingBindContent, ""},
        FramingCase {"Half", FramingBind.left(7), LDAPMessageSequence::TakeStatus::Incomplete, "",
            FramingBind.left(7)},
        FramingCase {"GarbageThenHalf", "ab" + FramingBind.left(1),
            LDAPMessageSequence::TakeStatus::Incomplete, "", FramingBind.left(1)},
        FramingCase {"Empty", "", LDAPMessageSequence::TakeStatus::Incomplete, "", ""},
        FramingCase {"Garbage1024Kept", QByteArray(1024, 'g'), LDAPMessageSequence::TakeStatus::Incomplete,
            "", QByteArray(1024, 'g')},
        FramingCase {
            "Garbage1025Dropped", QByteArray(1025, 'g'), LDAPMessageSequence::TakeStatus::Incomplete, "", ""},
        FramingCase {"ThreeOctetLength", framingLongMessage(70000), LDAPMessageSequence::TakeStatus::Taken,
            framingLongMessage(70000).mid(6), ""},
        FramingCase {"LongLengthIncomplete", QByteArray::fromHex("308400"),
            LDAPMessageSequence::TakeStatus::Incomplete, "", QByteArray::fromHex("308400")},
        FramingCase {"IndefiniteLength", QByteArray::fromHex("3080"),
            LDAPMessageSequence::TakeStatus::Malformed, "", QByteArray::fromHex("3080")},
        FramingCase {"FiveOctetLength", QByteArray::fromHex("3085"),
            LDAPMessageSequence::TakeStatus::Malformed, "", QByteArray::fromHex("3085")},
        FramingCase {"OverTheCap", QByteArray::fromHex("308402000001"),
            LDAPMessageSequence::TakeStatus::TooLarge, "", QByteArray::fromHex("308402000001")},
        FramingCase {"AtTheCap", QByteArray::fromHex("308402000000"),
            LDAPMessageSequence::TakeStatus::Incomplete, "", QByteArray::fromHex("308402000000")}),
    [](const testing::TestParamInfo<FramingCase> &info) { return std::string(info.param.name); });
