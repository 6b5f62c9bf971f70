#pragma once

#include <QtGlobal>

#include <signal.h>
#include <sys/resource.h>

namespace processor_test {

// Lowers this process's limit of file sizes while it exists: a write that crosses the limit is
// cut short at it (SIGXFSZ is ignored meanwhile). Every file of the process is bound by it, the
// database's too: keep it around single calls that write nothing else.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(qint64 maxFileSize);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

    bool isActive() const { return m_active; }

private:
    struct rlimit m_previousLimit = {};
    struct sigaction m_previousAction = {};
    bool m_active = false;
};

} // namespace processor_test
