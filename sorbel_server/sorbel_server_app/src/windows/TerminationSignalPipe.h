#pragma once

// The process-wide hand-over of the termination requests SIGTERM, SIGINT and SIGHUP (the
// terminal of a console run was closed): each asks for an orderly stop. The signal
// handler only writes the signal number into a pipe, which is safe in a signal handler; the
// code that acts on the request reads the pipe on a thread of its own choice (the event loop
// through a socket notifier in a console run, the service control thread in a service run).
class TerminationSignalPipe
{
public:
    // The pipe with its signal handlers, installed on the first call; null when the pipe
    // cannot be created (then the signals keep their default action).
    static TerminationSignalPipe *instance();

    // The end to read the signal numbers from, one byte each; non-blocking.
    int readDescriptor() const { return m_readDescriptor; }

    // Takes one signal number out of the pipe; 0 when none is waiting.
    int takeSignal() const;

    TerminationSignalPipe(const TerminationSignalPipe &) = delete;
    TerminationSignalPipe &operator=(const TerminationSignalPipe &) = delete;

private:
    explicit TerminationSignalPipe(int readDescriptor);

    int m_readDescriptor;
};
