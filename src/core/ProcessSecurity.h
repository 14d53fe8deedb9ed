#pragma once

// Keeps what the process holds to its user: files and folders it creates are
// owner-only, and no core dump or debugger of another process can read the
// passwords and diary text in its memory. Call first thing in main().
void protectProcess();
