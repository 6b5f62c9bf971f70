/*
 * Pins the text that ToStringBuilder assembles: a class name, then the items in square brackets,
 * joined by a comma and a space in the order they were added. A builder takes the class name and
 * the text of a base class, collects items through its add methods and gives the result from
 * toString(). Without base text, a null flag added first is special: true reduces the whole text
 * to Name[Null], false is left out. Sample takes the same path from inside a class, with its name
 * cut from the method's signature.
 */
#include "prime/ToStringBuilder.h"
#include "prime/StringUtil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSize>
#include <QString>

namespace {

// A class in a namespace whose print form follows the usual convention.
namespace sample_ns {

class Sample
{
public:
    QString toString() const
    {
        // Q_FUNC_INFO holds the whole signature with its namespaces; only "Sample" may remain of
        // it.
        ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
        builder.addBool(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QStringLiteral("m_id"), QString::number(m_id));
        builder.addSecret(QStringLiteral("m_password"), m_password);
        return builder.toString();
    }

    bool m_isNull = false;
    qint64 m_id = 7;
    QString m_password = QStringLiteral("hunter22");
};

} // namespace sample_ns

} // namespace

TEST(ToStringBuilderTest, ItemsAndNullForms)
{
    EXPECT_EQ(ToStringBuilder(QStringLiteral("A"), QString()).toString(), QStringLiteral("A[]"));

    ToStringBuilder null(QStringLiteral("User"), QString());
    null.addBool(QStringLiteral("m_isNull"), true);
    null.add(QStringLiteral("m_userId"), QStringLiteral("7"));
    // The flag came first and was true, so m_userId, added after it, does not show.
    EXPECT_EQ(null.toString(), QStringLiteral("User[Null]"));

    ToStringBuilder notNull(QStringLiteral("User"), QString());
    notNull.addBool(QStringLiteral("m_isNull"), false);
    notNull.add(QStringLiteral("m_userId"), QStringLiteral("7"));
    notNull.add(QStringLiteral("m_status.name()"), QStringLiteral("Online"));
    notNull.add(QStringLiteral("m_properties.toString()"), QStringLiteral("UserProperties[a=1]"));
    // The false flag leaves no trace. A name that ends in .toString() loses that ending, while
    // .name() stays.
    EXPECT_EQ(notNull.toString(),
        QStringLiteral("User[m_userId=7, m_status.name()=Online, m_properties=UserProperties[a=1]]"));

    ToStringBuilder accessor(QStringLiteral("Msg"), QString());
    accessor.addBool(QStringLiteral("isNull()"), true);
    // The accessor spelling isNull() counts as a null flag just as m_isNull does.
    EXPECT_EQ(accessor.toString(), QStringLiteral("Msg[Null]"));

    // Only the first item is examined; values are inserted unchanged.
    ToStringBuilder later(QStringLiteral("A"), QString());
    later.add(QStringLiteral("x"), QStringLiteral("a, b=]"));
    later.addBool(QStringLiteral("m_isNull"), true);
    EXPECT_EQ(later.toString(), QStringLiteral("A[x=a, b=], m_isNull=true]"));

    ToStringBuilder unnamed(QStringLiteral("A"), QString());
    unnamed.add(QStringLiteral(".toString()"), QStringLiteral("v"));
    unnamed.add(QStringLiteral("m_x.toString()"), QStringLiteral("w"));
    // Taking .toString() off the first name leaves nothing, so the value stands alone without an
    // equals sign.
    EXPECT_EQ(unnamed.toString(), QStringLiteral("A[v, m_x=w]"));
}

TEST(ToStringBuilderTest, BaseText)
{
    ToStringBuilder derived(QStringLiteral("Derived"), QStringLiteral("Base[a=1, b=2]"));
    derived.addBool(QStringLiteral("m_isNull"), false);
    derived.add(QStringLiteral("c"), QStringLiteral("3"));
    // The base's items come first, without the base's name and brackets. They hold the first
    // place, so the flag added later is an ordinary item and prints even when false.
    EXPECT_EQ(derived.toString(), QStringLiteral("Derived[a=1, b=2, m_isNull=false, c=3]"));

    // The inner text of a null base is "Null", which makes the derived text read as null too.
    EXPECT_EQ(ToStringBuilder(QStringLiteral("D"), QStringLiteral("Base[Null]")).toString(),
        QStringLiteral("D[Null]"));
    // Base text with no name before the bracket, or with no closing bracket, is not unwrapped but
    // inserted whole.
    EXPECT_EQ(
        ToStringBuilder(QStringLiteral("D"), QStringLiteral("[a=1]")).toString(), QStringLiteral("D[[a=1]]"));
    EXPECT_EQ(ToStringBuilder(QStringLiteral("D"), QStringLiteral("Base[a=1")).toString(),
        QStringLiteral("D[Base[a=1]"));
}

TEST(ToStringBuilderTest, InnerText)
{
    // The outer pair of brackets is removed and the inner pair in x[1] survives.
    EXPECT_EQ(ToStringBuilder::innerText(QStringLiteral("B[x[1], y]")), QStringLiteral("x[1], y"));
    EXPECT_EQ(ToStringBuilder::innerText(QStringLiteral("B[]")), QString());
    // Text that lacks the Name[...] form comes back unchanged.
    EXPECT_EQ(ToStringBuilder::innerText(QStringLiteral("[x]")), QStringLiteral("[x]"));
    EXPECT_EQ(ToStringBuilder::innerText(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(ToStringBuilderTest, TypedAdders)
{
    ToStringBuilder builder(QStringLiteral("T"), QString());
    builder.addInt64List(QStringLiteral("l"), {5, -3});
    builder.addInt64List(QStringLiteral("e"), {});
    // The length is given explicitly; each byte prints as two lowercase hex digits, so 0x0a keeps
    // its leading zero.
    builder.addHex(QStringLiteral("h"), QByteArray("\x0a\xff", 2));
    builder.addHex(QStringLiteral("n"), QByteArray());
    builder.addSize(QStringLiteral("s"), QSize(640, 480));
    // The bytes c3 a9 are the UTF-8 form of one character, so the C string must be decoded as
    // UTF-8.
    builder.addCString(QStringLiteral("c"), "caf\xc3\xa9");
    // A null pointer is accepted and prints as an empty value.
    builder.addCString(QStringLiteral("z"), nullptr);
    builder.addBool(QStringLiteral("b"), false);
    EXPECT_EQ(builder.toString(),
        QStringLiteral("T[l={5,-3}, e={}, h=0aff, n=, s=QSize[640x480], c=caf\u00e9, z=, b=false]"));
}

TEST(ToStringBuilderTest, SecretsPrintTheirLengthOnly)
{
    const QString text = sample_ns::Sample().toString();
    // The password has 8 characters, and only that count is printed.
    EXPECT_EQ(text, QStringLiteral("Sample[m_id=7, m_password=<8 chars>]"));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter22")));

    ToStringBuilder builder(QStringLiteral("K"), QString());
    // A QByteArray secret is counted in bytes, a QString one in chars.
    builder.addSecret(QStringLiteral("m_key"), QByteArray(32, 'k'));
    EXPECT_EQ(builder.toString(), QStringLiteral("K[m_key=<32 bytes>]"));
}
