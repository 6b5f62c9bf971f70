/*
 * Reads processor and memory counters from text files under /proc and converts them to
 * 100-nanosecond intervals and bytes. Most readers fetch a file's whole text and hand it to a
 * parser that touches no file, so the parsing also works on prepared text. A failed read or a
 * refused field comes back as false. Results are written only once the needed fields have been
 * accepted, so on failure the caller's structure keeps its earlier values.
 */
#include "impl/HostResourceCounters.h"

#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace system_info_kit_impl {
namespace HostResourceCounters {

namespace {

constexpr qint64 IntervalsPerSecond = 10'000'000; // 100-nanosecond intervals

// Reads a whole /proc file (their sizes are unknown in advance, so read until the end).
bool readProcFile(const char *path, QByteArray *contents)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    contents->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        // A signal can interrupt the call before data arrives; the read is then repeated instead
        // of counting as a failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ::close(descriptor);
            // A count of zero is the end of the file and means success, even for an empty one; a
            // negative count is a read error.
            return count == 0;
        }
        contents->append(buffer, static_cast<qsizetype>(count));
        // Limits the text to 1 MiB, so that an endless file cannot fill the memory. The check
        // follows the append, so the text may pass the limit by up to one buffer first.
        if (contents->size() > 1024 * 1024) {
            ::close(descriptor);
            return false;
        }
    }
}

qint64 ticksPerSecond()
{
    // Asked of the system once: a local static is initialised under the language's own lock, so
    // several threads may make the first call together.
    static const qint64 ticks = [] {
        const long value = sysconf(_SC_CLK_TCK);
        return value > 0 ? static_cast<qint64>(value) : qint64(100);
    }();
    return ticks;
}

qint64 ticksToIntervals(qint64 ticks, qint64 ticksPerSecondValue)
{
    // Whole seconds and the remainder are converted apart, because multiplying all ticks first
    // would overflow above about 9.2e11 ticks. At 250 ticks per second, 1003 ticks give 4 *
    // 10,000,000 + 3 * 10,000,000 / 250 = 40,120,000. The divisor must be positive, which the
    // parsers check beforehand.
    return ticks / ticksPerSecondValue * IntervalsPerSecond
        + ticks % ticksPerSecondValue * IntervalsPerSecond / ticksPerSecondValue;
}

bool toNumber(const QByteArray &text, qint64 *value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= 0;
}

} // namespace

bool parseSystemTimes(const QByteArray &procStat, qint64 ticksPerSecondValue, SystemTimes *times)
{
    // First line: "cpu  user nice system idle iowait irq softirq steal guest guest_nice" in ticks;
    // guest time is already part of user time.
    const QByteArray firstLine = procStat.left(procStat.indexOf('\n'));
    // The kernel puts two spaces after "cpu"; simplified() reduces them to one, which would
    // otherwise split into an extra empty field and shift the columns.
    const QList<QByteArray> fields = firstLine.simplified().split(' ');
    if (fields.size() < 5 || fields.first() != "cpu" || ticksPerSecondValue <= 0)
        return false;
    // Columns that an old kernel does not give stay zero. Guest times come after the eighth column
    // and are not read, so they are not counted twice.
    qint64 values[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (i + 1 < fields.size()) {
            if (!toNumber(fields.at(i + 1), &values[i]))
                return false;
        }
    }
    const qint64 user = values[0] + values[1];
    const qint64 idle = values[3] + values[4];
    const qint64 kernelBusy = values[2] + values[5] + values[6] + values[7];
    times->idle = ticksToIntervals(idle, ticksPerSecondValue);
    // Idle time is added here because kernel time includes it: kernel + user is the whole elapsed
    // time, and subtracting idle from that gives the busy time.
    times->kernel = ticksToIntervals(kernelBusy + idle, ticksPerSecondValue);
    times->user = ticksToIntervals(user, ticksPerSecondValue);
    return true;
}

bool parseExecutionTimes(const QByteArray &procPidStat, qint64 ticksPerSecondValue, ExecutionTimes *times)
{
    // "pid (comm) state ppid ... utime stime ...": the command may hold spaces and parentheses,
    // so the fields are counted from the last ')'. utime and stime are fields 14 and 15.
    const qsizetype commandEnd = procPidStat.lastIndexOf(')');
    if (commandEnd < 0 || ticksPerSecondValue <= 0)
        return false;
    // The list starts with the state, which is field 3, so field n stands at index n - 3: utime at
    // 11 and stime at 12.
    const QList<QByteArray> fields = procPidStat.mid(commandEnd + 1).simplified().split(' ');
    if (fields.size() < 13)
        return false;
    qint64 userTicks = 0;
    qint64 kernelTicks = 0;
    if (!toNumber(fields.at(11), &userTicks) || !toNumber(fields.at(12), &kernelTicks))
        return false;
    times->user = ticksToIntervals(userTicks, ticksPerSecondValue);
    times->kernel = ticksToIntervals(kernelTicks, ticksPerSecondValue);
    return true;
}

bool parseMemoryStatus(const QByteArray &procMeminfo, MemoryStatus *status)
{
    // -1 marks a line that has not been seen, which keeps it apart from a reported value of zero.
    qint64 total = -1;
    qint64 available = -1;
    qint64 freeAndCaches = 0; // for kernels without MemAvailable
    const QList<QByteArray> lines = procMeminfo.split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QList<QByteArray> valueFields = line.mid(colon + 1).simplified().split(' ');
        qint64 kibibytes = 0;
        if (!toNumber(valueFields.first(), &kibibytes))
            continue;
        // The names are compared whole, so "SwapCached" is not added to the caches. The file's
        // "kB" are units of 1024 bytes.
        if (name == "MemTotal")
            total = kibibytes * 1024;
        else if (name == "MemAvailable")
            available = kibibytes * 1024;
        else if (name == "MemFree" || name == "Buffers" || name == "Cached")
            freeAndCaches += kibibytes * 1024;
    }
    if (total < 0)
        return false;
    status->totalPhysical = total;
    status->availablePhysical = available >= 0 ? available : freeAndCaches;
    return true;
}

bool getSystemTimes(SystemTimes *times)
{
    QByteArray contents;
    return readProcFile("/proc/stat", &contents) && parseSystemTimes(contents, ticksPerSecond(), times);
}

bool getProcessTimes(ExecutionTimes *times)
{
    QByteArray contents;
    return readProcFile("/proc/self/stat", &contents)
        && parseExecutionTimes(contents, ticksPerSecond(), times);
}

bool getThreadTimes(qint64 threadId, ExecutionTimes *times)
{
    // No thread has such an identifier, so it is refused before a path is built from it.
    if (threadId <= 0)
        return false;
    const QByteArray path = "/proc/self/task/" + QByteArray::number(threadId) + "/stat";
    QByteArray contents;
    return readProcFile(path.constData(), &contents)
        && parseExecutionTimes(contents, ticksPerSecond(), times);
}

bool globalMemoryStatusEx(MemoryStatus *status)
{
    QByteArray contents;
    return readProcFile("/proc/meminfo", &contents) && parseMemoryStatus(contents, status);
}

bool getProcessMemoryInfo(qint64 *workingSetBytes)
{
    // "size resident shared text lib data dt", in pages.
    QByteArray contents;
    if (!readProcFile("/proc/self/statm", &contents))
        return false;
    const QList<QByteArray> fields = contents.simplified().split(' ');
    qint64 residentPages = 0;
    if (fields.size() < 2 || !toNumber(fields.at(1), &residentPages))
        return false;
    *workingSetBytes = residentPages * static_cast<qint64>(sysconf(_SC_PAGESIZE));
    return true;
}

qint64 mainThreadId()
{
    // The thread that started the process leads its thread group and carries the process's id.
    return static_cast<qint64>(getpid());
}

} // namespace HostResourceCounters
} // namespace system_info_kit_impl
