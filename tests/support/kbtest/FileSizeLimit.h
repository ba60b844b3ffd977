// A disk that is full for the files a test writes: while a FileSizeLimit
// lives, every write of the process that would make a file larger than the
// given size fails (EFBIG), as a full volume refuses it. Root is held to it
// too, unlike permission bits.
#pragma once

#include <sys/resource.h>

namespace kbtest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace kbtest
