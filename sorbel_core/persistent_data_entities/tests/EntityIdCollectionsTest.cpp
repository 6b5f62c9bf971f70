/*
 * Checks a sorted id set, inclusive id and time ranges, and a map from ids to modification times
 * that is cut into pages with checksums. Pages follow id order, and each carries its first and
 * last id and the SHA-1 of its entries; the page list then hashes these digests into one summary.
 * A changed time therefore shows in the digest of its own page and in the summary. Helpers here
 * compute the expected digests themselves, so a change to the byte layout makes the tests fail.
 */
#include <gtest/gtest.h>

#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "FlatSet.h"
#include "TimeRange.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

using Ids = QList<qint64>;

// The 16 bytes that one map entry feeds into its page checksum, built independently of the
// code under test.
QByteArray entryBytes(qint64 id, qint64 lastModifiedUtcMillis)
{
    // Eight bytes of id, then eight of time, lowest byte first. The cast to quint64 before
    // shifting turns negative values into their two's complement bytes.
    QByteArray bytes(16, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((static_cast<quint64>(id) >> (8 * i)) & 0xff);
        bytes[8 + i] = static_cast<char>((static_cast<quint64>(lastModifiedUtcMillis) >> (8 * i)) & 0xff);
    }
    return bytes;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Times run from 1001 for id 1 to 1005 for id 5, so an entry on the wrong page would change that
// page's digest.
EntityIdToLastModifiedMap fiveEntries()
{
    EntityIdToLastModifiedMap map;
    for (qint64 id = 1; id <= 5; ++id)
        map.insert(id, 1000 + id);
    return map;
}

TEST(FlatSet, ConstructionSortsAndDropsRepeats)
{
    EXPECT_EQ(FlatSet<qint64>(Ids {5, 3, 5, 1}).values(), (Ids {1, 3, 5}));
    EXPECT_EQ((FlatSet<qint64> {9, 9, -2}).values(), (Ids {-2, 9}));
    EXPECT_TRUE(FlatSet<qint64>(Ids {}).isEmpty());
    // Ascending but for the end: a repeat or a smaller value last.
    EXPECT_EQ(FlatSet<qint64>(Ids {1, 2, 3, 3}).values(), (Ids {1, 2, 3}));
    EXPECT_EQ(FlatSet<qint64>(Ids {1, 2, 3, 0}).values(), (Ids {0, 1, 2, 3}));
    // Here the repeat comes first. A list may be taken as it is only if it ascends strictly, or 2,
    // 2 would end up in the set.
    EXPECT_EQ(FlatSet<qint64>(Ids {2, 2, 3, 4}).values(), (Ids {2, 3, 4}));
}

// A list that ascends already becomes the set as it is, without a copy: a merged list of a
// room's members does not cost a second list and a sort.
TEST(FlatSet, AnAscendingListIsKeptAsItIs)
{
    Ids ascending;
    for (qint64 id = 1; id <= 3000; ++id)
        ascending.append(id * 2);
    const FlatSet<qint64> set(ascending);
    // Compares the addresses of the stored elements. QList copies share their storage until one is
    // modified, and constData() reads the address without causing a detach.
    EXPECT_EQ(set.values().constData(), ascending.constData()) << "the list was copied";
    EXPECT_EQ(set.values(), ascending);
}

// Copies of one set share it until one of them changes; sets made apart never do, equal or
// not, nor do empty sets.
TEST(FlatSet, SharingTellsCopiesOfOneSet)
{
    const FlatSet<qint64> original(Ids {1, 2, 3});
    FlatSet<qint64> copy = original;
    EXPECT_TRUE(copy.isSharedWith(original));
    EXPECT_TRUE(original.isSharedWith(copy));
    EXPECT_FALSE(FlatSet<qint64>(Ids {1, 2, 3}).isSharedWith(original));
    // Empty sets are equal but not reported as shared, so a false result does not mean that the
    // contents differ.
    EXPECT_FALSE(FlatSet<qint64>().isSharedWith(FlatSet<qint64>()));
    copy.insert(2);
    EXPECT_TRUE(copy.isSharedWith(original)) << "inserting a value held already changes nothing";
    copy.insert(4);
    EXPECT_FALSE(copy.isSharedWith(original));
    // Starts from original again, since copy already went its own way with the insert of 4.
    FlatSet<qint64> shrunk = original;
    shrunk.remove(3);
    EXPECT_FALSE(shrunk.isSharedWith(original));
}

TEST(FlatSet, InsertKeepsOrderAndUniqueness)
{
    struct Case
    {
        Ids start;
        qint64 value;
        Ids expected;
    };
    // The rows cover the places where a value can land: past the end, on a held value in the
    // middle and at the end, in a gap, before the start and in an empty set.
    const QList<Case> cases {
        {{1, 3, 5}, 7, {1, 3, 5, 7}},
        {{1, 3, 5}, 3, {1, 3, 5}},
        {{1, 3, 5}, 5, {1, 3, 5}},
        {{1, 3, 5}, 4, {1, 3, 4, 5}},
        {{1, 3, 5}, 0, {0, 1, 3, 5}},
        {{}, 4, {4}},
    };
    for (const Case &c : cases) {
        FlatSet<qint64> set(c.start);
        set.insert(c.value);
        EXPECT_EQ(set.values(), c.expected) << c.value;
    }
}

TEST(FlatSet, RemoveReportsPresence)
{
    FlatSet<qint64> set(Ids {1, 3, 5});
    EXPECT_TRUE(set.remove(3));
    EXPECT_EQ(set.values(), (Ids {1, 5}));
    // 2 falls into a gap and 9 past the last element, so a search for the position ends once on a
    // different value and once at the end. Neither may remove anything.
    EXPECT_FALSE(set.remove(2));
    EXPECT_FALSE(set.remove(9));
    EXPECT_EQ(set.values(), (Ids {1, 5}));
    EXPECT_TRUE(set.contains(5));
    EXPECT_FALSE(set.contains(3));
}

TEST(FlatSet, CopiesAreIndependent)
{
    FlatSet<qint64> original(Ids {1, 2});
    FlatSet<qint64> copy = original;
    // Copies share storage at first, so the insert has to detach this one before changing it, or
    // original would gain the 3 as well.
    copy.insert(3);
    EXPECT_EQ(original.values(), (Ids {1, 2}));
    EXPECT_NE(original, copy);
}

TEST(EntityIdRange, NullRangeAndPrintForm)
{
    const EntityIdRange null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.toString(), "EntityIdRange[Null]");
    EXPECT_EQ(EntityIdRange(5, 17).toString(), "EntityIdRange[5..17]");
    EXPECT_EQ(EntityIdRange(-3, 0).toString(), "EntityIdRange[-3..0]");
    // The ends are not reordered.
    EXPECT_EQ(EntityIdRange(9, 2).firstEntityId(), 9);
}

TEST(Ranges, ContainBothEndsOnly)
{
    const EntityIdRange ids(10, 20);
    const TimeRange times(1000, 2000);
    // The time range is the id range times 100, so one loop serves both: 10, 15 and 20 become
    // 1000, 1500 and 2000.
    for (qint64 inside : {10, 15, 20}) {
        EXPECT_TRUE(ids.contains(inside)) << inside;
        EXPECT_TRUE(times.contains(inside * 100)) << inside;
    }
    EXPECT_FALSE(ids.contains(9));
    EXPECT_FALSE(ids.contains(21));
    EXPECT_FALSE(times.contains(999));
    EXPECT_FALSE(times.contains(2001));
    // The null flag is not consulted: a null range holds exactly 0.
    EXPECT_TRUE(EntityIdRange().contains(0));
    EXPECT_FALSE(EntityIdRange().contains(1));
    EXPECT_TRUE(TimeRange().contains(0));
}

TEST(TimeRange, PrintsBothEndsAsUtcDateTimes)
{
    EXPECT_EQ(TimeRange(0, 0).toString(), "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00");
    // Prints just like TimeRange(0, 0), so the text does not reveal a default-made range, unlike
    // that of EntityIdRange.
    EXPECT_EQ(TimeRange().toString(), "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00");
    // 2023-11-14T22:13:20.999Z: the milliseconds are dropped, not rounded.
    EXPECT_EQ(
        TimeRange(1699999999999, 1700000000999).toString(), "Nov 14, 2023 22:13:19 - Nov 14, 2023 22:13:20");
    // One millisecond before the epoch belongs to the previous second. Rounding toward zero would
    // print 00:00:00 of 1970 instead.
    EXPECT_EQ(TimeRange(-1, 1000).toString(), "Dec 31, 1969 23:59:59 - Jan 1, 1970 00:00:01");
}

TEST(EntityIdToLastModifiedMap, SubMapSelectsTheInclusiveRange)
{
    EntityIdToLastModifiedMap map;
    for (qint64 id : {5, 10, 15, 20, 25})
        map.insert(id, id * 10);
    const EntityIdToLastModifiedMap selected = map.subMap(EntityIdRange(10, 20));
    EXPECT_EQ(selected.keys(), (Ids {10, 15, 20}));
    EXPECT_EQ(selected.value(15), 150);
    // 21 to 24 lies between two ids and 30 to 40 beyond the last, so neither range finds an entry.
    EXPECT_TRUE(map.subMap(EntityIdRange(21, 24)).isEmpty());
    EXPECT_TRUE(map.subMap(EntityIdRange(30, 40)).isEmpty());
    // A reversed range selects nothing.
    EXPECT_TRUE(map.subMap(EntityIdRange(20, 10)).isEmpty());
    // The source still has its five ids, so subMap() copies entries out and takes none away.
    EXPECT_EQ(map.entityIds().values(), (Ids {5, 10, 15, 20, 25}));
}

TEST(EntityIdToLastModifiedMap, PagesCarrySha1OfTheirEntries)
{
    const EntityIdToLastModifiedMap map = fiveEntries();
    // Five entries at two a page give 2, 2 and 1. The last page is not padded: its first and last
    // id are both 5.
    const EntityPageList pages = map.toEntityPages(2);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages.at(0), EntityPage(1, 2, sha1(entryBytes(1, 1001) + entryBytes(2, 1002))));
    EXPECT_EQ(pages.at(1), EntityPage(3, 4, sha1(entryBytes(3, 1003) + entryBytes(4, 1004))));
    EXPECT_EQ(pages.at(2), EntityPage(5, 5, sha1(entryBytes(5, 1005))));
    EXPECT_EQ(pages.at(2).checksum().size(), 20);

    // One page for the whole map when the page is large enough.
    const EntityPageList onePage = map.toEntityPages(100);
    ASSERT_EQ(onePage.size(), 1);
    EXPECT_EQ(onePage.at(0).lastEntityId(), 5);
}

TEST(EntityIdToLastModifiedMap, PageBytesAreLittleEndianTwosComplement)
{
    // 1000 is 0x03e8, so e8 comes before 03. This ties the helper itself to fixed bytes, since
    // other checks rely on it.
    EXPECT_EQ(entryBytes(1, 1000).toHex(), "0100000000000000e803000000000000");
    EntityIdToLastModifiedMap map;
    // -1 becomes eight ff bytes and -2 becomes fe and seven ff bytes. The expected bytes are
    // written out in full and do not pass through entryBytes().
    map.insert(-1, -2);
    EXPECT_EQ(
        map.toEntityPages(1).at(0).checksum(), sha1(QByteArray::fromHex("fffffffffffffffffeffffffffffffff")));
}

TEST(EntityIdToLastModifiedMap, EmptyMapAndSmallPageSizes)
{
    EXPECT_TRUE(EntityIdToLastModifiedMap().toEntityPages(10).isEmpty());
    EntityIdToLastModifiedMap three;
    three.insert(1, 1);
    three.insert(2, 2);
    three.insert(3, 3);
    // Sizes of 0 and below act like 1, which gives one entry to a page. Taken literally, they
    // would never move the split forward.
    for (qsizetype pageSize : {0, -5, 1}) {
        const EntityPageList pages = three.toEntityPages(pageSize);
        ASSERT_EQ(pages.size(), 3) << pageSize;
        EXPECT_EQ(pages.at(1), EntityPage(2, 2, sha1(entryBytes(2, 2))));
    }
}

TEST(EntityIdToLastModifiedMap, ChangingOneTimeChangesOnlyItsPage)
{
    EntityIdToLastModifiedMap map = fiveEntries();
    const EntityPageList before = map.toEntityPages(2);
    // Replaces the time 1003 of an id already held. Id 3 shares the middle page with 4, so the
    // pages at 0 and 2 must stay equal to their earlier forms.
    map.insert(3, 77);
    const EntityPageList after = map.toEntityPages(2);
    EXPECT_EQ(after.at(0), before.at(0));
    EXPECT_NE(after.at(1).checksum(), before.at(1).checksum());
    EXPECT_EQ(after.at(2), before.at(2));
}

TEST(EntityIdToLastModifiedMap, PrintForm)
{
    EXPECT_EQ(EntityIdToLastModifiedMap().toString(), "EntityIdToLastModifiedMap[]");
    EntityIdToLastModifiedMap map;
    // The higher id goes in first, which shows that printing follows the ids and not the order of
    // insertion.
    map.insert(2, 1005);
    map.insert(1, 1000);
    EXPECT_EQ(map.toString(), "EntityIdToLastModifiedMap[1:1000, 2:1005]");
}

TEST(EntityPageList, SummaryChecksumCoversPageDigestsOnly)
{
    const QByteArray digestA = sha1("a");
    const QByteArray digestB = sha1("b");
    const EntityPageList list {EntityPage(1, 2, digestA), EntityPage(3, 9, digestB)};
    // Equal digests under different ids are possible here only because the pages are made by hand.
    // Pages from toEntityPages() hash the ids along with the times.
    const EntityPageList otherIds {EntityPage(10, 20, digestA), EntityPage(21, 22, digestB)};
    // The raw digests are joined in page order before hashing, so swapping two pages would change
    // the summary.
    EXPECT_EQ(list.summaryChecksum(), sha1(digestA + digestB));
    EXPECT_EQ(list.summaryChecksum(), otherIds.summaryChecksum());

    // One page: the SHA-1 of its digest, not the digest itself.
    const EntityPageList single {EntityPage(1, 2, digestA)};
    EXPECT_EQ(single.summaryChecksum(), sha1(digestA));
    EXPECT_NE(single.summaryChecksum(), digestA);

    // This is the SHA-1 of empty input, so a list without pages still has a 20-byte summary and
    // not an empty one.
    EXPECT_EQ(EntityPageList().summaryChecksum().toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(EntityPageList, PrintForm)
{
    EXPECT_EQ(EntityPageList().toString(), "EntityPageList[]");
    const QByteArray digest = sha1("a");
    const EntityPageList list {EntityPage(1, 50, digest), EntityPage(51, 52, digest)};
    const QString hex = QString::fromLatin1(digest.toHex());
    // A page prints its digest in full, as 40 hex digits after the id range.
    EXPECT_EQ(list.toString(), "EntityPageList[{1-50:" + hex + "}, {51-52:" + hex + "}]");
}

} // namespace
