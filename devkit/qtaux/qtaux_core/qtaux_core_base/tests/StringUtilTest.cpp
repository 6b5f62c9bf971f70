/*
 * Checks how class and method names are cut out of function signatures, and how HTML and line
 * breaks are turned into plain text. The signatures come from two sources: small classes that
 * return their own Q_FUNC_INFO, which show what the compiler in use writes, and a table of literal
 * texts, which covers the spellings of other compilers on every build. Both must lead to the same
 * names, so a change to the parsing has to satisfy the two together.
 */
#include "prime/StringUtil.h"

#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace outer_ns::inner_ns {

// Functions whose Q_FUNC_INFO text is what this compiler really produces.
class Probe
{
public:
    // A constructor cannot return its signature, so it is kept in a field for the test to read.
    Probe() { m_constructorSignature = QString::fromUtf8(Q_FUNC_INFO); }

    QString toString() const { return QString::fromUtf8(Q_FUNC_INFO); }
    static QList<qint64> staticFunction(const QMap<int, QString> &) { return {}; }
    static QString staticSignature()
    {
        staticFunction({});
        return QString::fromUtf8(Q_FUNC_INFO);
    }
    // Puts a keyword, a const and a reference in front of the name in the signature. The text is a
    // static local because the returned reference must outlive the call.
    virtual const QString &virtualReference() const
    {
        static const QString text = QString::fromUtf8(Q_FUNC_INFO);
        return text;
    }
    QString lambdaSignature() const
    {
        // Inside the lambda Q_FUNC_INFO describes the lambda's own call operator, not
        // lambdaSignature(); the test expects the name of the enclosing function all the same.
        return [] { return QString::fromUtf8(Q_FUNC_INFO); }();
    }
    // The name itself contains parentheses, so the first opening one does not start the parameter
    // list here.
    QString operator()(int) const { return QString::fromUtf8(Q_FUNC_INFO); }
    bool operator<(const Probe &) const { return true; }
    QString lessSignature() const
    {
        struct Local
        {
            static QString text() { return QString::fromUtf8(Q_FUNC_INFO); }
        };
        return Local::text();
    }
    virtual ~Probe() = default;

    QString m_constructorSignature;
};

// Gives a signature whose class name carries a template argument list.
template<typename T> class Holder
{
public:
    QString toString() const { return QString::fromUtf8(Q_FUNC_INFO); }
};

// Two parameters put a comma and a space inside the class name, and show whether each argument is
// matched to its own parameter.
template<typename T, typename U> class Pair
{
public:
    QString toString() const { return QString::fromUtf8(Q_FUNC_INFO); }
    QString lambdaSignature() const
    {
        return [] { return QString::fromUtf8(Q_FUNC_INFO); }();
    }
};

} // namespace outer_ns::inner_ns

namespace {

// Sits in an anonymous namespace, which compilers spell differently in signatures.
class HiddenProbe
{
public:
    QString toString() const { return QString::fromUtf8(Q_FUNC_INFO); }
};

} // namespace

// Plain qualified names without return type or parameters: the last part is the method, the one
// before it the short class name. Empty parts are dropped, so "::A::f" gives "A" and "a::::b::c"
// gives "a::b".
TEST(StringUtilTest, ClassNamesFromQualifiedNames)
{
    const QString name = QStringLiteral("client_server_protocol::HandshakeResponse::toString");
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(name), QStringLiteral("HandshakeResponse"));
    EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(name),
        QStringLiteral("client_server_protocol::HandshakeResponse"));
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("User::toString")),
        QStringLiteral("User"));
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("::A::f")), QStringLiteral("A"));
    EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(QStringLiteral("a::b::c")), QStringLiteral("a::b"));
    EXPECT_EQ(
        StringUtil::fullClassNameFromFullMethodName(QStringLiteral("a::::b::c")), QStringLiteral("a::b"));
}

// A name without a class gives an empty result and a critical log line that quotes the input as it
// was passed: "void f(int)", not the "f" found in it. An empty input has its own message.
TEST(StringUtilTest, WrongNamesLogAndGiveEmpty)
{
    test_support::LogCapture capture;
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("f")), QString());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, QStringLiteral("Wrong fullMethodName: \"f\"")));
    EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(QStringLiteral("void f(int)")), QString());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, QStringLiteral("Wrong fullMethodName: \"void f(int)\"")));
    capture.clear();
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(QString()), QString());
    EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(QString()), QString());
    // One line for each of the two calls since clear(); asserted because at(0) needs a line to be
    // there.
    ASSERT_EQ(capture.lines().size(), 2);
    EXPECT_EQ(capture.lines().at(0).text, QStringLiteral("fullMethodName is empty"));
    EXPECT_EQ(capture.lines().at(0).type, QtCriticalMsg);
}

TEST(StringUtilTest, SignaturesOfThisCompiler)
{
    using outer_ns::inner_ns::Holder;
    using outer_ns::inner_ns::Probe;
    const Probe probe;
    struct Case
    {
        QString signature;
        QString qualified;
    };
    const QList<Case> cases = {
        {probe.toString(), QStringLiteral("outer_ns::inner_ns::Probe::toString")},
        {probe.m_constructorSignature, QStringLiteral("outer_ns::inner_ns::Probe::Probe")},
        {Probe::staticSignature(), QStringLiteral("outer_ns::inner_ns::Probe::staticSignature")},
        {probe.virtualReference(), QStringLiteral("outer_ns::inner_ns::Probe::virtualReference")},
        {probe.lambdaSignature(), QStringLiteral("outer_ns::inner_ns::Probe::lambdaSignature")},
        {probe(1), QStringLiteral("outer_ns::inner_ns::Probe::operator()")},
    };
    // The full signature is passed to all three functions, so the class name lookups must strip
    // return type and parameters themselves.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature.toStdString());
        EXPECT_EQ(StringUtil::qualifiedMethodName(c.signature), c.qualified);
        EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(c.signature), QStringLiteral("Probe"));
        EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(c.signature),
            QStringLiteral("outer_ns::inner_ns::Probe"));
    }
    // The expected name has the parameter T, not the argument: QMap<int, QString> has a comma and
    // a space of its own, and neither may split the name.
    const QString templated = Holder<QMap<int, QString>>().toString();
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(templated), QStringLiteral("Holder<T>"));
    EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(templated),
        QStringLiteral("outer_ns::inner_ns::Holder<T>"));
    // The same names whichever compiler wrote the signature: the parameters' names, GCC's
    // spelling of the anonymous namespace, a lambda named after its function.
    using outer_ns::inner_ns::Pair;
    // Both arguments are int, so the parameter names can only be told apart by position.
    EXPECT_EQ(StringUtil::qualifiedMethodName(Pair<int, int>().toString()),
        QStringLiteral("outer_ns::inner_ns::Pair<T, U>::toString"));
    // For a lambda inside a template the arguments stay as written instead of turning into T and
    // U.
    EXPECT_EQ(StringUtil::qualifiedMethodName(Pair<QString, int>().lambdaSignature()),
        QStringLiteral("outer_ns::inner_ns::Pair<QString, int>::lambdaSignature"));
    // Only the last class and the method are kept, so the namespace drops out here, while the
    // qualified name below shows it in one fixed spelling.
    EXPECT_EQ(
        StringUtil::classAndMethodName(HiddenProbe().toString()), QStringLiteral("HiddenProbe::toString"));
    EXPECT_EQ(StringUtil::qualifiedMethodName(HiddenProbe().toString()),
        QStringLiteral("{anonymous}::HiddenProbe::toString"));
}

// Covers spellings that the compiler in use may not produce itself, so each signature is a literal
// beside its expected name.
TEST(StringUtilTest, SignatureForms)
{
    // Angle brackets and parentheses have to be matched, not just searched for: in "QMap<int,
    // ns::B> ns::A::f(int (*)(int))" the first "::" belongs to the return type and the parameter
    // has parentheses of its own. Operators break simple rules too, as "operator<" opens no
    // argument list and "operator QString" contains a space. Trailing parameter lists are used in
    // order: for P<int, int>::In<bool>::f with T, U, V and W, P takes T and U, In takes V, and W
    // is left over for f. Anything after the enclosing function of a lambda is cut.
    const QList<QPair<const char *, const char *>> cases = {
        {"QString client_server_protocol::HandshakeResponse::toString() const",
            "client_server_protocol::HandshakeResponse::toString"},
        {"virtual QString ns::A::toString() const", "ns::A::toString"},
        {"static QList<qint64> ns::A::ids(const QMap<int, QString>&)", "ns::A::ids"},
        {"QMap<int, ns::B> ns::A::f(int (*)(int))", "ns::A::f"},
        {"const QString& A::name() const &", "A::name"},
        {"QString* A::ptr() noexcept", "A::ptr"},
        {"ns::A::A(int)", "ns::A::A"},
        {"ns::A::~A()", "ns::A::~A"},
        {"bool ns::A::operator==(const ns::A&) const", "ns::A::operator=="},
        {"bool ns::A::operator<(const ns::A&) const", "ns::A::operator<"},
        {"ns::A::operator QString() const", "ns::A::operator QString"},
        {"QString ns::Tmpl<T>::toString() const [with T = QMap<int, int>]", "ns::Tmpl<T>::toString"},
        {"ns::A::f()::<lambda(int)>", "ns::A::f"},
        {"auto ns::A::f()::(anonymous class)::operator()(int) const", "ns::A::f"},
        {"auto ns::A::f()::(lambda at a.cpp:3:5)::operator()() const", "ns::A::f"},
        {"auto ns::P<int, char>::f()::(anonymous class)::operator()() const [T = int, U = char]",
            "ns::P<int, char>::f"},
        {"void {anonymous}::A::run()", "{anonymous}::A::run"},
        {"void (anonymous namespace)::A::run()", "{anonymous}::A::run"},
        {"QString ns::Tmpl<QMap<int, int>>::toString() const [T = QMap<int, int>]", "ns::Tmpl<T>::toString"},
        {"void ns::P<int, int>::In<bool>::f(char) [T = int, U = int, V = bool, W = char]",
            "ns::P<T, U>::In<V>::f"},
        {"void ns::A::operator[](int)", "ns::A::operator[]"},
        {"QString ns::Tmpl<T>::toString() const [with T = QMap<int, int>; U = int]", "ns::Tmpl<T>::toString"},
        {"class QString __cdecl ns::A::toString(void) const", "ns::A::toString"},
        {"ns::A::toString", "ns::A::toString"},
        {"void freeFunction(int)", "freeFunction"},
    };
    for (const auto &[signature, qualified] : cases) {
        SCOPED_TRACE(signature);
        EXPECT_EQ(
            StringUtil::qualifiedMethodName(QString::fromUtf8(signature)), QString::fromUtf8(qualified));
    }
    // The class in the return type, ns::B, must not be taken for the method's class.
    EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("QMap<int, ns::B> ns::A::f(int)")),
        QStringLiteral("A"));
    EXPECT_EQ(StringUtil::classAndMethodName(QStringLiteral("void ns::A::run(int) const")),
        QStringLiteral("A::run"));
    EXPECT_EQ(StringUtil::classAndMethodName(QStringLiteral("bool ns::A::operator<(int)")),
        QStringLiteral("A::operator<"));
    // A free function has no class, so its bare name is the result.
    EXPECT_EQ(
        StringUtil::classAndMethodName(QStringLiteral("int main(int, char**)")), QStringLiteral("main"));
}

// Each tag acts like a space and a run of white space shrinks to one: "<b>Hi</b><br><br>there"
// keeps a single space before "Hi" and one between the words. The ends are not trimmed.
TEST(StringUtilTest, HtmlToPlainText)
{
    EXPECT_EQ(
        StringUtil::htmlToPlainText(QStringLiteral("<b>Hi</b><br><br>there")), QStringLiteral(" Hi there"));
    EXPECT_EQ(StringUtil::htmlToPlainText(QStringLiteral("a\n\t b")), QStringLiteral("a b"));
    EXPECT_EQ(StringUtil::htmlToPlainText(QString()), QString());
}

// Runs 800 conversions on four threads to show that calls at the same time do not disturb each
// other's result. The threads only count mismatches in an atomic.
TEST(StringUtilTest, HtmlToPlainTextFromSeveralThreads)
{
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 200; ++i) {
                if (StringUtil::htmlToPlainText(QStringLiteral("<p>a</p>\n\n<i>b</i>"))
                    != QStringLiteral(" a b "))
                    ++wrong;
            }
        });
    }
    // Joined before the count is read, and before the vector goes away, since destroying a running
    // std::thread that was not joined ends the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// "\r\n" is one break, while a lone "\r" or "\n" is one as well. There is always one line more
// than there are breaks: a trailing break adds an empty last line, an empty text gives one empty
// line, and "\n\r\n" has two breaks and so three lines.
TEST(StringUtilTest, SplitLines)
{
    EXPECT_EQ(StringUtil::splitLines(QStringLiteral("a\r\nb\rc\n")),
        (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString()}));
    EXPECT_EQ(StringUtil::splitLines(QString()), QStringList {QString()});
    EXPECT_EQ(
        StringUtil::splitLines(QStringLiteral("\n\r\n")), (QStringList {QString(), QString(), QString()}));
}
