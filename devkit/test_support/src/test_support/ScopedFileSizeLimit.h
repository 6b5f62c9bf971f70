#pragma once

#include <QtGlobal>

#include <signal.h>
#include <sys/resource.h>

namespace test_support {

// Lowers this process's limit of file sizes while it exists: a write that crosses the limit is
// cut short at it, and a write that starts at it fails (SIGXFSZ is ignored meanwhile). Keep it
// around single calls: every file of the process is bound by it, the database's too.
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

} // namespace test_support
