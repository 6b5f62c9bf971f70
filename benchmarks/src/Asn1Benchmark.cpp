/*
 * Measures the ASN.1 list classes on LDAP-style messages, in both directions. The encoding
 * benchmark builds complete search requests with changing message numbers. For the other direction
 * a synthetic answer is built once, outside the timed loop, and then either decoded through the
 * getters or merely walked header by header. Both run over identical octets at the same entry
 * counts, so the gap between their times shows what the getters cost above a bare scan. The
 * decoder's count of values is checked against the shape that the answer builder produces, so the
 * two must change together.
 */
#include <benchmark/benchmark.h>

#include "Asn1ArgList.h"
#include "Asn1Length.h"
#include "Asn1PredefinedTags.h"

#include <QByteArray>
#include <QString>

namespace {

// One search request as the directory login sends it.
QByteArray asn1EncodeSearchRequest(qint32 messageId)
{
    Asn1ArgList filter;
    filter.appendOctetString(QStringLiteral("uid"));
    filter.appendOctetString(QByteArray("jsmith"));
    Asn1ArgList attributes;
    for (const char *name : {"uid", "cn", "mail", "telephoneNumber", "jpegPhoto"})
        attributes.appendOctetString(QString::fromLatin1(name));
    Asn1ArgList request;
    request.appendOctetString(QStringLiteral("ou=people,dc=example,dc=org"));
    // The fields are positional, in the order LDAP prescribes: base, scope (2 is the whole
    // subtree), alias handling (3 is always), size limit (0 is none), time limit in seconds,
    // types-only flag, filter, attributes.
    request.appendEnumerated(2);
    request.appendEnumerated(3);
    request.appendInteger(0);
    request.appendInteger(8);
    request.appendBoolean(false);
    // Context tag 3 selects the equality match among the LDAP filter choices, so this filter reads
    // uid=jsmith.
    request.appendContextConstructed(3, filter);
    request.appendSequence(attributes);
    Asn1ArgList message;
    message.appendInteger(messageId);
    QByteArray content = message.toByteArray();
    // The operation carries an application-class tag, so its element is put together by hand
    // behind the message number: tag, length, then contents.
    content.append(Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Constructed, 3).toByteArray());
    content.append(Asn1Length(quint32(request.toByteArray().size())).toByteArray());
    content.append(request.toByteArray());
    QByteArray bytes = Asn1SequenceTagBytes;
    // The outer length counts all of content, so it can be written only once the message number
    // and the operation are both in place.
    bytes.append(Asn1Length(quint32(content.size())).toByteArray());
    bytes.append(content);
    return bytes;
}

Asn1ArgList asn1Attribute(const char *name, const QList<QByteArray> &values)
{
    Asn1ArgList set;
    for (const QByteArray &value : values)
        set.appendOctetString(value);
    // Name first, then the set of values: asn1DecodeAnswer reads them by these positions, 0 and 1.
    Asn1ArgList attribute;
    attribute.appendOctetString(QString::fromLatin1(name));
    attribute.appendSet(set);
    return attribute;
}

// A search answer: the given number of SearchResultEntry messages of a person entry each.
QByteArray asn1SearchAnswer(int entries)
{
    QByteArray answer;
    for (int i = 0; i < entries; ++i) {
        const QByteArray uid = "user" + QByteArray::number(i);
        Asn1ArgList attributes;
        // The five attributes hold 3 + 1 + 1 + 1 + 2 = 8 values per entry, the factor that
        // Asn1DecodeSearchAnswer checks against. Adding or removing a value here means changing it
        // there.
        attributes.appendSequence(asn1Attribute("objectClass", {"top", "person", "inetOrgPerson"}));
        attributes.appendSequence(asn1Attribute("uid", {uid}));
        attributes.appendSequence(asn1Attribute("cn", {"User Number " + QByteArray::number(i)}));
        attributes.appendSequence(asn1Attribute("mail", {uid + "@example.org"}));
        attributes.appendSequence(asn1Attribute("telephoneNumber", {"+1 555 0100", "+1 555 0101"}));
        Asn1ArgList entry;
        entry.appendOctetString(QStringLiteral("uid=") + QString::fromLatin1(uid)
            + QStringLiteral(",ou=people,dc=example,dc=org"));
        entry.appendSequence(attributes);
        Asn1ArgList message;
        // Every entry has the same message number, since all the entries answer one request.
        message.appendInteger(2);
        message.appendContextConstructed(4, entry);
        // The extra list gives the message its own sequence header. Complete messages are then
        // simply joined, so parsing the answer yields one element per entry.
        Asn1ArgList outer;
        outer.appendSequence(message);
        answer.append(outer.toByteArray());
    }
    return answer;
}

// Reads every entry through the getters, as the response decoder does; returns the number
// of attribute values read.
qint64 asn1DecodeAnswer(const QByteArray &answer)
{
    Asn1ArgList messages;
    if (!Asn1ArgList::fromByteArray(answer, &messages))
        return -1;
    qint64 values = 0;
    for (qint64 m = 0; m < messages.size(); ++m) {
        Asn1ArgList message;
        qint32 messageId = 0;
        QByteArray operation;
        Asn1ArgList entry;
        QString dn;
        Asn1ArgList attributes;
        // The order matters: each call fills the object that the next one reads, and the first
        // failure stops the chain. The operation is parsed as a list of its own, with the entry's
        // name at 0 and its attributes at 1. The result -1 can't be mistaken for a count.
        if (!messages.getSequence(m, &message) || !message.getInteger(0, &messageId)
            || !message.getElement(1, false, &operation) || !Asn1ArgList::fromByteArray(operation, &entry)
            || !entry.getOctetString(0, &dn) || !entry.getSequence(1, &attributes))
            return -1;
        for (qint64 a = 0; a < attributes.size(); ++a) {
            Asn1ArgList attribute;
            QString name;
            Asn1ArgList set;
            if (!attributes.getSequence(a, &attribute) || !attribute.getOctetString(0, &name)
                || !attribute.getSet(1, &set))
                return -1;
            for (qint64 v = 0; v < set.size(); ++v) {
                QByteArray value;
                if (!set.getOctetString(v, &value))
                    return -1;
                ++values;
            }
        }
    }
    return values;
}

// The baseline: one pass over the same octets that reads identifiers and lengths only,
// stepping into constructed elements and over primitive contents.
qint64 asn1WalkHeaders(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qint64 size = bytes.size();
    qint64 position = 0;
    qint64 primitives = 0;
    while (position < size) {
        const quint8 identifier = quint8(data[position++]);
        const quint8 first = quint8(data[position++]);
        qint64 length = first;
        // A set high bit means the long form: the low seven bits give the number of length octets
        // that follow, highest first. For 82 01 2C that is two octets, and (1 << 8) | 0x2C makes
        // 300.
        if (first & 0x80) {
            length = 0;
            for (int i = 0; i < (first & 0x7F); ++i)
                length = (length << 8) | quint8(data[position++]);
        }
        // Bit 0x20 marks a constructed element. Its contents are not skipped, so the next turn
        // reads the first header inside it, and nesting needs neither recursion nor a stack. An
        // entry of asn1SearchAnswer counts 15 primitives: message number, entry name, five
        // attribute names and eight values.
        if (!(identifier & 0x20)) {
            position += length;
            ++primitives;
        }
    }
    return primitives;
}

void Asn1EncodeSearchRequests(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        for (qint32 id = 1; id <= 100000; ++id) {
            const QByteArray request = asn1EncodeSearchRequest(id);
            // Summed over all iterations because the size varies with the message number, so the
            // total is reported below without multiplying by the iteration count.
            bytes += request.size();
            benchmark::DoNotOptimize(request.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(Asn1EncodeSearchRequests)->Unit(benchmark::kMillisecond);

void Asn1DecodeSearchAnswer(benchmark::State &state)
{
    const int entries = int(state.range(0));
    const QByteArray answer = asn1SearchAnswer(entries);
    for (auto _ : state) {
        // With 1,000 entries the decoder must return 8,000. A failed decode returns -1 and is
        // caught by the same comparison.
        if (asn1DecodeAnswer(answer) != qint64(entries) * 8)
            state.SkipWithError("entries lost");
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(Asn1DecodeSearchAnswer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Asn1WalkSearchAnswerBaseline(benchmark::State &state)
{
    const int entries = int(state.range(0));
    const QByteArray answer = asn1SearchAnswer(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(asn1WalkHeaders(answer));
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * answer.size());
}
BENCHMARK(Asn1WalkSearchAnswerBaseline)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
