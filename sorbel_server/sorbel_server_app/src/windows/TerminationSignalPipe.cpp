#include "windows/TerminationSignalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalWriteDescriptor = -1;

void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds enough requests to act on.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteDescriptor, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignalPipe::TerminationSignalPipe(int readDescriptor)
    : m_readDescriptor(readDescriptor)
{ }

TerminationSignalPipe *TerminationSignalPipe::instance()
{
    static TerminationSignalPipe *const pipe = []() -> TerminationSignalPipe * {
        int descriptors[2] = {-1, -1};
        if (::pipe2(descriptors, O_CLOEXEC | O_NONBLOCK) != 0)
            return nullptr;
        signalWriteDescriptor = descriptors[1];

        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        // Lives until the process ends, with the write end the handlers use: they may run at
        // any time.
        return new TerminationSignalPipe(descriptors[0]);
    }();
    return pipe;
}

int TerminationSignalPipe::takeSignal() const
{
    unsigned char byte = 0;
    const ssize_t count = ::read(m_readDescriptor, &byte, 1);
    return count == 1 ? byte : 0;
}
