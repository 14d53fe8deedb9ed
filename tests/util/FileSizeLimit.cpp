/*
 * Lowers the soft RLIMIT_FSIZE with SIGXFSZ ignored, saving the old limit and handler to restore
 * on destruction.
 */
#include "util/FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_signal);
    getrlimit(RLIMIT_FSIZE, &m_limit);
    rlimit lower = m_limit;
    // Only the soft limit changes; the hard limit stays, so it can be raised back without
    // privileges.
    lower.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &lower) != 0)
        qFatal("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_limit);
    sigaction(SIGXFSZ, &m_signal, nullptr);
}
