/*
 * Runs a watcher on real files in a temporary folder and compares the signals it emits with the
 * expected order. Two tests call service() by hand, so each check sees the outcome of one poll;
 * the last runs the event loop and lets the watcher poll on its own. Signals gathers the names and
 * hands them over on take(), which also empties it. writeFile gives files a chosen modification
 * time, so no check depends on how fast the test writes.
 */
#include <gtest/gtest.h>

#include "files/FileWatcher.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// The signals of one watcher, in the order they came.
class Signals
{
public:
    // The connections have no receiver object and capture this, so they last as long as the
    // watcher: it must not emit once this collector is gone.
    explicit Signals(FileWatcher *watcher)
    {
        QObject::connect(watcher, &FileWatcher::fileCreated, [this] { m_names.append("created"); });
        QObject::connect(watcher, &FileWatcher::fileDeleted, [this] { m_names.append("deleted"); });
        QObject::connect(watcher, &FileWatcher::fileTouched, [this] { m_names.append("touched"); });
        QObject::connect(
            watcher, &FileWatcher::fileEitherCreatedOrDeletedOrTouched, [this] { m_names.append("any"); });
    }
    // The signals since the last call.
    QStringList take() { return std::exchange(m_names, QStringList()); }

private:
    QStringList m_names;
};

const QDateTime Base = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);

void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Flushed before the time is set, because bytes still buffered would be written on close and
    // move the modification time to the present.
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST(FileWatcher, ReportsCreatedTouchedAndDeleted)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("watched.pem");
    FileWatcher watcher(path);
    Signals received(&watcher);

    // Absent at construction and still absent now: no change, so no signal.
    watcher.service();
    EXPECT_TRUE(received.take().isEmpty());

    writeFile(path, "one", Base);
    watcher.service();
    // The specific signal comes before the general one, and each change gives exactly this pair.
    EXPECT_EQ(received.take(), (QStringList {"created", "any"}));
    watcher.service();
    EXPECT_TRUE(received.take().isEmpty());

    // New content with the same modification time goes unnoticed.
    writeFile(path, "two", Base);
    watcher.service();
    EXPECT_TRUE(received.take().isEmpty());

    writeFile(path, "three", Base.addSecs(10));
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"touched", "any"}));

    // A time set back counts as a change too.
    writeFile(path, "four", Base.addSecs(-10));
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"touched", "any"}));

    // Deleted and created again between two polls: a touch.
    ASSERT_TRUE(QFile::remove(path));
    writeFile(path, "five", Base.addSecs(20));
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"touched", "any"}));

    ASSERT_TRUE(QFile::remove(path));
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"deleted", "any"}));
    watcher.service();
    EXPECT_TRUE(received.take().isEmpty());
}

TEST(FileWatcher, AFileThereAtConstructionIsNotReportedAndADirectoryIsAbsent)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.writeFile("watched", "x");
    FileWatcher watcher(path);
    Signals received(&watcher);
    watcher.service();
    EXPECT_TRUE(received.take().isEmpty());

    ASSERT_TRUE(QFile::remove(path));
    // A directory now takes the file's path. It exists, yet the poll must report the file as
    // deleted, not touched.
    ASSERT_TRUE(QDir().mkdir(path));
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"deleted", "any"}));

    ASSERT_TRUE(QDir().rmdir(path));
    writeFile(path, "back", Base);
    watcher.service();
    EXPECT_EQ(received.take(), (QStringList {"created", "any"}));
}

TEST(FileWatcher, PollsByItself)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("watched");
    FileWatcher watcher(path);
    watcher.setInterval(50);
    Signals received(&watcher);
    // Written after the watcher was built, so the first poll finds a file where there was none and
    // reports it as created.
    writeFile(path, "x", Base);
    // The first poll comes after about one second, the following ones every 50 ms.
    QStringList names;
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            names += received.take();
            return !names.isEmpty();
        },
        5000));
    EXPECT_EQ(names, (QStringList {"created", "any"}));
    ASSERT_TRUE(QFile::remove(path));
    // take() empties the collector on each check, so names keeps the running total: two signals
    // from the creation and two from the deletion make four.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            names += received.take();
            return names.size() == 4;
        },
        5000));
    EXPECT_EQ(names, (QStringList {"created", "any", "deleted", "any"}));
}
