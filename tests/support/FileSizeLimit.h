#pragma once

#include <sys/resource.h>

// While it lives, no file of this process can grow past bytes: a write beyond fails with "File
// too large", as on a full disk, also for a test that does not run as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};
