#pragma once

#include <QtGlobal>
#include <signal.h>
#include <sys/resource.h>

// While it lives, a write of this process past the given size fails with
// EFBIG instead of ending the process, as writes fail on a full disk. Needs no
// privileges and no file system of its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_limit{};
    struct sigaction m_signal {};
};
