/*
 * Builds small folder trees on disk and compares what the iterator hands out, as paths relative to
 * the temporary folder. An entry with an empty path marks the end, and the tests rely on it both
 * to stop a walk and to see that nothing is left. Order among siblings is not assumed, only that a
 * folder comes before its contents and that roots keep their given order.
 */
#include <gtest/gtest.h>

#include "files/RecursiveFileIterator.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

namespace {

// Every path the iterator hands out, relative to the folder.
QStringList walk(RecursiveFileIterator *iterator, const QDir &base, int limit = 1000)
{
    QStringList paths;
    // The limit keeps a walk that never ends from hanging the test: it then stops with 1000 paths,
    // and the count check in the caller fails. The entry fetched when the limit is reached is
    // dropped.
    for (QFileInfo entry = iterator->next(); !entry.filePath().isEmpty() && paths.size() < limit;
         entry = iterator->next()) {
        paths.append(base.relativeFilePath(entry.absoluteFilePath()));
    }
    return paths;
}

} // namespace

TEST(RecursiveFileIterator, NoRootsGiveAnEmptyEntry)
{
    RecursiveFileIterator iterator({});
    EXPECT_TRUE(iterator.next().filePath().isEmpty());
    EXPECT_TRUE(iterator.next().filePath().isEmpty());
}

TEST(RecursiveFileIterator, WalksPreOrder)
{
    test_support::TemporaryFolder folder;
    folder.writeFile("root/a.txt", "a");
    folder.writeFile("root/b.txt", "b");
    folder.writeFile("root/sub/c.txt", "c");
    folder.writeFile("root/.hidden", "h");
    ASSERT_TRUE(QDir(folder.path()).mkpath("root/empty"));
    folder.writeFile("single.txt", "s");
    const QDir base(folder.path());

    RecursiveFileIterator iterator(
        {folder.filePath("root"), folder.filePath("missing"), folder.filePath("single.txt")});
    const QStringList paths = walk(&iterator, base);
    // Seven are root, its two text files, sub, c.txt, empty and single.txt, so the count also
    // proves that .hidden and the missing root are left out. It is asserted because first() and
    // last() need a list that is not empty.
    ASSERT_EQ(paths.size(), 7) << paths.join(' ').toStdString();
    EXPECT_EQ(paths.first(), "root");
    EXPECT_EQ(paths.last(), "single.txt");
    for (const QString expected : {"root/a.txt", "root/b.txt", "root/sub", "root/sub/c.txt", "root/empty"}) {
        EXPECT_TRUE(paths.contains(expected)) << expected.toStdString();
    }
    // A folder's contents come right after it.
    EXPECT_EQ(paths.indexOf("root/sub/c.txt"), paths.indexOf("root/sub") + 1);
    EXPECT_TRUE(iterator.next().filePath().isEmpty());
}

TEST(RecursiveFileIterator, SkipsAFileRemovedBeforeItsTurn)
{
    test_support::TemporaryFolder folder;
    folder.writeFile("root/a.txt", "a");
    folder.writeFile("root/b.txt", "b");
    const QDir base(folder.path());
    RecursiveFileIterator iterator({folder.filePath("root")});
    EXPECT_EQ(base.relativeFilePath(iterator.next().absoluteFilePath()), "root");
    // Either file may come first, so the one still waiting is worked out from the one returned.
    const QString first = base.relativeFilePath(iterator.next().absoluteFilePath());
    const QString other = first == "root/a.txt" ? "root/b.txt" : "root/a.txt";
    ASSERT_TRUE(QFile::remove(folder.filePath(other)));
    EXPECT_TRUE(iterator.next().filePath().isEmpty());
}

TEST(RecursiveFileIterator, LinksAreFollowedButALinkLoopEnds)
{
    test_support::TemporaryFolder folder;
    folder.writeFile("root/sub/c.txt", "c");
    folder.writeFile("other/d.txt", "d");
    // The first argument is the target, the second the link: up leads back to its own ancestor,
    // side to a folder outside the root.
    ASSERT_TRUE(QFile::link(folder.filePath("root"), folder.filePath("root/sub/up")));
    ASSERT_TRUE(QFile::link(folder.filePath("other"), folder.filePath("root/sub/side")));
    const QDir base(folder.path());
    RecursiveFileIterator iterator({folder.filePath("root")});
    const QStringList paths = walk(&iterator, base);
    // The link to the ancestor is returned but not entered; the other link is entered.
    EXPECT_EQ(paths.size(), 6) << paths.join(' ').toStdString();
    EXPECT_TRUE(paths.contains("root/sub/up"));
    EXPECT_TRUE(paths.contains("root/sub/side/d.txt"));
    EXPECT_FALSE(paths.contains("root/sub/up/sub"));
}
