/*
 * Tests how stack frames are rendered as text and how the running stack is walked. The StackFrame
 * test feeds hand-made frames to toText(), while the walker tests go through noinline helpers
 * whose names are then looked for in the frames found. Those helpers must stay real calls with
 * frames of their own, since the expected order and counts of frames rest on them. A walker gives
 * its frames once, so the helpers create a new one for every walk.
 */
#include "impl/StackFrame.h"
#include "impl/StackWalkerImpl.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ucontext.h>

using namespace execution_monitor_impl;

// Addresses up to 0xffffffff are padded to eight hex digits and larger ones to sixteen, so 0xabc
// gives 0x00000abc and 0x100000000 gives 0x0000000100000000.
TEST(StackFrameTest, TextShowsModuleFunctionOrAddressAndLine)
{
    struct Case
    {
        StackFrame frame;
        const char *expected;
    };
    const Case cases[] = {
        {StackFrame(0x401000, "main", "/usr/bin/server", "main.cpp", 12), "/usr/bin/server - main, line: 12"},
        // Without debugging information: no line part.
        {StackFrame(0x401000, "Foo::bar(int)", "/usr/lib/libfoo.so", "", 0),
            "/usr/lib/libfoo.so - Foo::bar(int)"},
        // Outside every module and symbol table: only the address.
        {StackFrame(0x7f12345678ab, "", "", "", 0), "0x00007f12345678ab()"},
        {StackFrame(0x401000, "", "", "", 0), "0x00401000()"},
        {StackFrame(0xffffffff, "", "", "", 0), "0xffffffff()"},
        {StackFrame(Q_UINT64_C(0x100000000), "", "", "", 0), "0x0000000100000000()"},
        {StackFrame(0xabc, "", "/lib/libc.so.6", "", 0), "/lib/libc.so.6 - 0x00000abc()"},
        // A known file with line 0 still gets its line part.
        {StackFrame(0x401000, "f", "", "f.cpp", 0), "f, line: 0"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(testCase.frame.toText().toStdString(), testCase.expected);
}

namespace {

// Puts depth + 1 frames of itself on the stack before the walk, so depth 200 gives 201 frames,
// more than the limit of 150 used below.
__attribute__((noinline)) QString callStackOfRecursion(int depth, int skipFrames, int maxFrames)
{
    if (depth > 0) {
        QString text = callStackOfRecursion(depth - 1, skipFrames, maxFrames);
        asm volatile("" ::: "memory"); // keeps the call from becoming a jump
        return text;
    }
    return StackWalkerImpl::create(nullptr)->callStackText(skipFrames, maxFrames);
}

__attribute__((noinline)) QList<StackFrame> framesOfKnownFunction()
{
    QList<StackFrame> frames = StackWalkerImpl::create(nullptr)->walk(0, 10);
    // As above, work after the walk keeps this function's frame on the stack while it is walked.
    asm volatile("" ::: "memory");
    return frames;
}

} // namespace

TEST(StackWalkerTest, WalkWithoutContextStartsAtTheCallerWithSymbolsFilesAndLines)
{
    const QList<StackFrame> frames = framesOfKnownFunction();
    // An assertion that ends the test, because first() and at(1) below need two frames.
    ASSERT_GE(frames.size(), 2);
    const StackFrame &first = frames.first();
    EXPECT_TRUE(first.m_function.contains(QStringLiteral("framesOfKnownFunction")))
        << first.toText().toStdString();
    // Canonical paths make the comparison hold when one of the two goes through a symbolic link.
    EXPECT_EQ(QFileInfo(first.m_module).canonicalFilePath(),
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
#if !defined(NDEBUG)
    // Source files and lines need the debugging information of the test build.
    EXPECT_TRUE(first.m_file.endsWith(QStringLiteral("StackWalkerTest.cpp"))) << first.m_file.toStdString();
    EXPECT_GT(first.m_line, 0);
    EXPECT_TRUE(first.toText().contains(QStringLiteral(", line: "))) << first.toText().toStdString();
#endif
    EXPECT_TRUE(frames.at(1).m_function.contains(QStringLiteral("WalkWithoutContext")))
        << frames.at(1).toText().toStdString();
}

TEST(StackWalkerTest, FrameCountIsLimitedAndSkippedFramesCountTowardsIt)
{
    const QStringList full = callStackOfRecursion(200, 0, 150).split(QLatin1Char('\n'));
    // One frame of callStackText and 149 of the recursion; the other recursion frames fall past
    // the limit.
    EXPECT_EQ(full.size(), 150);
    // The walk starts at the caller of walk(), which is callStackText().
    EXPECT_TRUE(full.at(0).contains(QStringLiteral("callStackText"))) << full.at(0).toStdString();
    for (int i = 1; i < 150; ++i)
        EXPECT_TRUE(full.at(i).contains(QStringLiteral("callStackOfRecursion"))) << i;

    const QStringList skipped = callStackOfRecursion(200, 10, 150).split(QLatin1Char('\n'));
    // The ten skipped frames use up part of the limit: 150 - 10 = 140.
    EXPECT_EQ(skipped.size(), 140);

    // The limit would leave room for ten frames, but the stack ends long before 100000 frames are
    // skipped.
    EXPECT_TRUE(callStackOfRecursion(3, 100000, 100010).isEmpty());
    EXPECT_TRUE(callStackOfRecursion(3, 0, 0).isEmpty());
}

TEST(StackWalkerTest, ContextOffTheCurrentStackGivesItsInstructionOnly)
{
    ucontext_t context {};
    // Fills in the real registers first, so that the instruction pointer is the one value
    // replaced.
    getcontext(&context);
    // Points into this function, but not at a frame of the stack being walked.
    context.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(&framesOfKnownFunction) + 1;
    const QList<StackFrame> frames = StackWalkerImpl::create(&context)->walk(0, 150);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames.first().m_function.contains(QStringLiteral("framesOfKnownFunction")))
        << frames.first().toText().toStdString();
}

TEST(StackWalkerTest, AWalkerWalksOnce)
{
    const std::unique_ptr<StackWalkerImpl> walker = StackWalkerImpl::create(nullptr);
    EXPECT_FALSE(walker->walk(0, 5).isEmpty());
    EXPECT_TRUE(walker->walk(0, 5).isEmpty());
}
