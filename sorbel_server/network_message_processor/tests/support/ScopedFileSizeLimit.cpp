/*
 * Sets a process-wide limit and signal action in the constructor and puts both back in the
 * destructor, but only if every step succeeded.
 */
#include "support/ScopedFileSizeLimit.h"

namespace processor_test {

ScopedFileSizeLimit::ScopedFileSizeLimit(qint64 maxFileSize)
{
    if (getrlimit(RLIMIT_FSIZE, &m_previousLimit) != 0)
        return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, &m_previousAction) != 0)
        return;
    struct rlimit limit = m_previousLimit;
    // Only the soft limit changes: the hard one stays, so the destructor can raise it again
    // without privileges.
    limit.rlim_cur = rlim_t(maxFileSize);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        sigaction(SIGXFSZ, &m_previousAction, nullptr);
        return;
    }
    m_active = true;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    if (!m_active)
        return;
    setrlimit(RLIMIT_FSIZE, &m_previousLimit);
    sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

} // namespace processor_test
