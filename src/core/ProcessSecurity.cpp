/*
 * Sets an owner-only creation mask, a zero core-dump limit and a non-dumpable flag on the process.
 */
#include "core/ProcessSecurity.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

void protectProcess() {
    ::umask(S_IRWXG | S_IRWXO);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
