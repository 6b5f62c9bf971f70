/*
 * Captures console output at the level of file descriptors, so it works for whatever the process
 * writes to them. The constructor points both streams at files and stop() puts them back.
 */
#include "ConsoleCapture.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Returns a duplicate of the former descriptor, which stop() needs to restore the stream and then
// closes.
int redirect(int fd, const QString &path)
{
    const int saved = ::dup(fd);
    const int target = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(target, fd);
    ::close(target);
    return saved;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ConsoleCapture::ConsoleCapture(const QString &folder)
    : m_outPath(folder + QStringLiteral("/stdout.txt"))
    , m_errPath(folder + QStringLiteral("/stderr.txt"))
{
    // Text buffered earlier would otherwise be written into the capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = redirect(STDOUT_FILENO, m_outPath);
    m_savedErr = redirect(STDERR_FILENO, m_errPath);
}

ConsoleCapture::~ConsoleCapture()
{
    stop();
}

void ConsoleCapture::stop()
{
    // A negative descriptor means already restored, so the destructor does nothing after an
    // explicit stop().
    if (m_savedOut < 0)
        return;
    // Must come before the descriptors are switched back, or buffered output would miss the files.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    ::close(m_savedOut);
    ::close(m_savedErr);
    m_savedOut = -1;
    m_savedErr = -1;
}

QByteArray ConsoleCapture::standardOutput() const
{
    return readFile(m_outPath);
}

QByteArray ConsoleCapture::standardError() const
{
    return readFile(m_errPath);
}
