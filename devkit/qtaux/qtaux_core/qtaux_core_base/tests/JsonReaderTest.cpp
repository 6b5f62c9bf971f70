/*
 * Checks how a JSON text is read by path and which error texts a failed read leaves behind. A path
 * is split into steps that lead through objects and arrays, and the value reached is returned as
 * text under a read mode, or as a 64-bit integer. A failed read returns an empty string or 0 and
 * adds to the reader's error list, so the tests look at both. Errors pile up for the life of a
 * reader, which is why each table row builds its own from the shared document.
 */
#include <gtest/gtest.h>

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "json/JsonReader.h"

namespace {

// "big" and "negative" are 2^53 and its opposite, the range in which a double holds every integer
// exactly; "tooBig" is one more. "obj" has members named like the array syntax, "length" and "0".
const QByteArray document = R"({
    "a": {"b": [10, 20, 30]},
    "blank": "   ",
    "empty": "",
    "padded": "  text  ",
    "flag": true,
    "off": false,
    "seconds": 3599,
    "million": 1000000,
    "fraction": 1.5,
    "nothing": null,
    "digits": "1000000",
    "big": 9007199254740992,
    "tooBig": 9007199254740993,
    "negative": -9007199254740992,
    "items": [{"name": "first"}, {"name": "second", "tags": [["x", "y"]]}],
    "obj": {"length": "member", "0": "zero"}
})";

QString required(const QString &path)
{
    return QStringLiteral("The \"%1\" is required").arg(path);
}

} // namespace

// Numbers become text with six significant digits, so 3599 stays "3599" but 1000000 reads as
// "1e+06". After an array, "length" gives its size: a.b holds three numbers, hence "3".
TEST(JsonReader, ReadsValuesByPath)
{
    struct Case
    {
        QString path;
        // NotBlank trims the text and refuses a blank one; Required and Optional hand it back
        // untouched, spaces included. Optional also takes a missing or null value as empty without
        // an error.
        JsonReader::StringReadMode mode;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a.b.length", JsonReader::NotBlank, "3"},
        {"a.b[1]", JsonReader::NotBlank, "20"},
        {" a . b [ 2 ] ", JsonReader::NotBlank, "30"},
        {"items[1].name", JsonReader::NotBlank, "second"},
        {"items[1].tags[0][1]", JsonReader::NotBlank, "y"},
        {"items.length", JsonReader::Required, "2"},
        {"padded", JsonReader::NotBlank, "text"},
        {"padded", JsonReader::Required, "  text  "},
        {"padded", JsonReader::Optional, "  text  "},
        {"blank", JsonReader::Required, "   "},
        {"blank", JsonReader::Optional, "   "},
        {"empty", JsonReader::Required, ""},
        {"flag", JsonReader::NotBlank, "true"},
        {"off", JsonReader::Optional, "false"},
        {"seconds", JsonReader::NotBlank, "3599"},
        {"million", JsonReader::NotBlank, "1e+06"},
        {"fraction", JsonReader::Required, "1.5"},
        {"a.x", JsonReader::Optional, ""},
        {"nothing", JsonReader::Optional, ""},
        // Object members are looked up by name, also "length" and digits.
        {"obj.length", JsonReader::NotBlank, "member"},
        {"obj[0]", JsonReader::NotBlank, "zero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        JsonReader reader(document);
        EXPECT_EQ(reader.readString(c.path, c.mode), c.expected);
        EXPECT_FALSE(reader.hasErrors()) << reader.errorText().toStdString();
    }
}

// Two stages can each add an error. Following the path fails in any mode, then a missing value is
// refused unless the mode is Optional: "a.b[3]" gives two errors with NotBlank and one with
// Optional. A missing last member, as in "a.x", is no path error by itself, but stepping beyond it
// is.
TEST(JsonReader, RecordsReadErrors)
{
    struct Case
    {
        QString path;
        JsonReader::StringReadMode mode;
        QStringList errors;
    };
    // The index 4294967296 is 2^32, well formed as a path but too large for 32 bits; it must be
    // refused, not wrapped round to element 0. On an array, any step but the exact word "length"
    // is taken as an index, hence the error for "Length".
    const std::vector<Case> cases = {
        {"a.b[3]", JsonReader::NotBlank, {"Index out of bounds: a.b[3]", required("a.b[3]")}},
        {"a.b[3]", JsonReader::Optional, {"Index out of bounds: a.b[3]"}},
        {"a.b[4294967296]", JsonReader::Optional, {"Invalid index, integer expected: a.b[4294967296]"}},
        {"a.b.length.x", JsonReader::Optional, {"The \"length\" must be last part in path: a.b.length.x"}},
        {"a.b.c", JsonReader::Optional, {"Invalid index, integer expected: a.b.c"}},
        {"a.b.Length", JsonReader::Optional, {"Invalid index, integer expected: a.b.Length"}},
        {"a.x", JsonReader::Required, {required("a.x")}},
        {"a.x.y", JsonReader::Required, {"Cannot traverse further: a.x.y", required("a.x.y")}},
        {"flag.x", JsonReader::Optional, {"Cannot traverse further: flag.x"}},
        {"nothing", JsonReader::NotBlank, {required("nothing")}},
        {"blank", JsonReader::NotBlank, {"The \"blank\" cannot be blank"}},
        {"empty", JsonReader::NotBlank, {"The \"empty\" cannot be blank"}},
        {"a..b", JsonReader::Optional, {"Empty path part encountered: a..b"}},
        {"a.", JsonReader::Optional, {"Empty path part encountered: a."}},
        {"a]", JsonReader::Optional, {"Invalid path format, \"[\" expected: a]"}},
        {"a[x]", JsonReader::Optional, {"Positive integer expected: a[x]"}},
        {"a[-1]", JsonReader::Optional, {"Positive integer expected: a[-1]"}},
        {"a[]", JsonReader::Optional, {"Positive integer expected: a[]"}},
        {"1a", JsonReader::Optional, {"Invalid JSON key encountered: 1a"}},
        {"a-b", JsonReader::Optional, {"Invalid JSON key encountered: a-b"}},
        {"a.[0]", JsonReader::Optional, {"Empty path part before array index: a.[0]"}},
        {"flag[0]", JsonReader::Optional, {"Cannot traverse further: flag[0]"}},
        {"obj.0", JsonReader::Optional, {"Invalid JSON key encountered: obj.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        JsonReader reader(document);
        // A null and an empty QString compare equal, so this does not tell the two apart.
        EXPECT_EQ(reader.readString(c.path, c.mode), QString());
        EXPECT_EQ(reader.errors().texts(), c.errors);
    }
}

// Indexes come out as plain text, so the steps do not show which of them stood in brackets. That
// fits obj[0] finding a member named "0" above.
TEST(JsonReader, ParsePathSteps)
{
    // Starts filled to prove that a successful parse clears the old text.
    QString error = "stale";
    EXPECT_EQ(JsonReader::parsePath("a.b[1][2]", &error), QStringList({"a", "b", "1", "2"}));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(JsonReader::parsePath("[0].x", &error), QStringList({"0", "x"}));
    EXPECT_EQ(JsonReader::parsePath(" _k9 [ 3 ] ", &error), QStringList({"_k9", "3"}));
    // A blank path and a malformed one both give an empty list; only the error text tells them
    // apart.
    EXPECT_EQ(JsonReader::parsePath("   ", &error), QStringList());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(JsonReader::parsePath("a.[0]", &error), QStringList());
    EXPECT_EQ(error, "Empty path part before array index: a.[0]");
}

TEST(JsonReader, ArrayRootAndEmptyPath)
{
    JsonReader arrayReader(R"([{"x": "first"}, {"x": "second"}])");
    EXPECT_EQ(arrayReader.readString("[1].x", JsonReader::NotBlank), "second");
    EXPECT_EQ(arrayReader.readInt64("length"), 2);
    EXPECT_FALSE(arrayReader.hasErrors());

    // Must exist before the reads below, whose critical messages it collects.
    test_support::LogCapture capture;
    JsonReader objectReader(document);
    // An empty path stands for the root itself, here an object, which has no text form.
    EXPECT_EQ(objectReader.readString("", JsonReader::NotBlank), QString());
    EXPECT_EQ(objectReader.readString("a.b", JsonReader::Optional), QString());
    // 5 is QJsonValue::Object and 4 is QJsonValue::Array. Even Optional reports them, and NotBlank
    // adds no second error about a required or blank value.
    EXPECT_EQ(objectReader.errors().texts(),
        QStringList({"Unexpected QJsonValue::Type: 5", "Unexpected QJsonValue::Type: 4"}));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Unexpected QJsonValue::Type: 5"));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "Unexpected QJsonValue::Type: 4"));
}

// A parse failure becomes the reader's first error, and the reader can still be used: later reads
// find nothing and add their own errors.
TEST(JsonReader, InvalidDocuments)
{
    JsonReader broken("{\"a\": ");
    ASSERT_EQ(broken.errors().size(), 1);
    EXPECT_FALSE(broken.errors().texts().first().isEmpty());
    EXPECT_EQ(broken.readString("a", JsonReader::NotBlank), QString());
    // Skips the parser's own message, which is only checked for not being empty.
    EXPECT_EQ(broken.errors().texts().mid(1), QStringList({"Cannot traverse further: a", required("a")}));

    // A lone scalar is either refused by the parser or by the reader: one error either way.
    JsonReader scalar("42");
    EXPECT_EQ(scalar.errors().size(), 1);
    EXPECT_EQ(scalar.readString("", JsonReader::Optional), QString());

    JsonReader empty("");
    EXPECT_TRUE(empty.hasErrors());
}

// Whole numbers are not converted by way of their text: "million" reads as 1000000 although its
// text form is "1e+06". The error does quote the text form, trimmed, as in "9.0072e+15" or "text".
TEST(JsonReader, ReadInt64)
{
    struct Case
    {
        QString path;
        // Also 0 after a failure, so only the error list tells a failed read from a real zero.
        qint64 expected;
        QStringList errors;
    };
    const std::vector<Case> cases = {
        {"seconds", 3599, {}},
        {"million", 1000000, {}},
        {"big", qint64(1) << 53, {}},
        {"negative", -(qint64(1) << 53), {}},
        {"digits", 1000000, {}},
        {"a.b[2]", 30, {}},
        {"a.b.length", 3, {}},
        {"tooBig", 0, {"Cannot parse qint64: \"9.0072e+15\""}},
        {"fraction", 0, {"Cannot parse qint64: \"1.5\""}},
        {"flag", 0, {"Cannot parse qint64: \"true\""}},
        {"padded", 0, {"Cannot parse qint64: \"text\""}},
        {"a.x", 0, {required("a.x")}},
        {"blank", 0, {"The \"blank\" cannot be blank"}},
        {"a.b[7]", 0, {"Index out of bounds: a.b[7]", required("a.b[7]")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        JsonReader reader(document);
        EXPECT_EQ(reader.readInt64(c.path), c.expected);
        EXPECT_EQ(reader.errors().texts(), c.errors);
    }
}

TEST(JsonReader, ErrorsAccumulateInOrder)
{
    JsonReader reader(document);
    EXPECT_FALSE(reader.hasErrors());
    EXPECT_EQ(reader.errorText(), "JsonReaderErrors[]");
    reader.readString("a.x", JsonReader::Required);
    reader.readString("a..b", JsonReader::Optional);
    // A successful read in between neither clears the earlier errors nor adds one.
    EXPECT_EQ(reader.readString("items[0].name", JsonReader::NotBlank), "first");
    EXPECT_TRUE(reader.hasErrors());
    EXPECT_EQ(
        reader.errorText(), "JsonReaderErrors[The \"a.x\" is required; Empty path part encountered: a..b]");
    EXPECT_EQ(reader.errors().toString(), reader.errorText());
}
