// libFuzzer entry point: parses the input as a list of BER elements, calls every getter on
// every element, and descends into constructed elements down to depth 64. Whatever the
// input, no read may go outside it, and what a getter returns must agree with the element.

#include "Asn1ArgList.h"
#include "Asn1Length.h"
#include "Asn1PredefinedTags.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int MaxFuzzDepth = 64;

// The length reader logs every unsupported form; the fuzzer runs millions of inputs.
void discardAsn1Message(QtMsgType, const QMessageLogContext &, const QString &) { }

void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Calls every getter on every element; returns the contents worth descending into.
QList<Asn1ArgList> readEveryElement(const Asn1ArgList &list)
{
    QList<Asn1ArgList> children;
    QByteArray joined;
    for (qint64 i = 0; i < list.size(); ++i) {
        QByteArray whole;
        check(list.getElement(i, true, &whole));
        joined.append(whole);
        QByteArray content;
        check(list.getElement(i, false, &content));
        check(content.size() < whole.size());
        Asn1ArgList single;
        check(Asn1ArgList::fromByteArray(whole, &single) && single.size() == 1);

        const Asn1Tag tag = list.tagAt(i);
        check(!tag.m_isNull);
        qint32 integer = 0;
        check(list.getInteger(i, &integer)
            == (tag == Asn1IntegerTag && content.size() >= 1 && content.size() <= 4));
        check(list.getEnumerated(i, &integer)
            == (tag == Asn1EnumeratedTag && content.size() >= 1 && content.size() <= 4));
        QByteArray bytes;
        check(list.getOctetString(i, &bytes) == (tag == Asn1OctetStringTag));
        if (tag == Asn1OctetStringTag)
            check(bytes == content);
        QString text;
        check(list.getOctetString(i, &text) == (tag == Asn1OctetStringTag));

        Asn1ArgList child;
        if (list.getSequence(i, &child) || list.getSet(i, &child)) {
            check(child.toByteArray() == content);
            children.append(child);
        } else if (tag.m_isConstructed == Asn1Tag::Constructed
            && Asn1ArgList::fromByteArray(content, &child)) {
            children.append(child);
        }
    }
    check(joined == list.toByteArray());
    qint32 unused = 0;
    check(!list.getInteger(list.size(), &unused));
    check(!list.getInteger(-1, &unused));
    return children;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(discardAsn1Message);
        return true;
    }();
    Q_UNUSED(quiet);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QByteArray front = input;
    Asn1Tag::takeFromByteArray(front);
    Asn1Length::takeFromByteArray(front);

    Asn1ArgList list;
    if (!Asn1ArgList::fromByteArray(input, &list)) {
        check(list.size() == 0);
        return 0;
    }
    check(list.toByteArray() == input);
    QList<Asn1ArgList> level {list};
    for (int depth = 0; depth < MaxFuzzDepth && !level.isEmpty(); ++depth) {
        QList<Asn1ArgList> next;
        for (const Asn1ArgList &each : level)
            next.append(readEveryElement(each));
        level = next;
    }
    return 0;
}
