#include "high_score_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr off_t ScoreSize = 4;

// Every open follows links and never waits, as a FIFO or a device would have it.
constexpr int OpenFlags = O_CLOEXEC | O_NONBLOCK;

// The descriptor when it is a regular file; anything else is closed again, giving -1.
int regularFileOnly(int fd, struct stat& info) {
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

HighScoreFile::HighScoreFile(std::string path) : path(std::move(path)) {}

uint32_t HighScoreFile::read() const {
    struct stat info = {};
    const int fd = regularFileOnly(open(path.c_str(), O_RDONLY | OpenFlags), info);
    if (fd < 0) {
        return 0;
    }
    unsigned char bytes[ScoreSize] = {0, 0, 0, 0};
    const bool whole = pread(fd, bytes, sizeof bytes, 0) == ScoreSize;
    close(fd);
    if (!whole) {
        return 0;
    }
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

bool HighScoreFile::write(uint32_t score) const {
    // Created only when missing: where the kernel protects shared sticky folders, an
    // open that may create is refused on a file another player owns.
    int fd = open(path.c_str(), O_WRONLY | OpenFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | OpenFlags, 0666);
    }
    struct stat info = {};
    fd = regularFileOnly(fd, info);
    if (fd < 0) {
        return false;
    }
    const unsigned char bytes[ScoreSize] = {
        static_cast<unsigned char>(score),
        static_cast<unsigned char>(score >> 8),
        static_cast<unsigned char>(score >> 16),
        static_cast<unsigned char>(score >> 24),
    };
    // Overwriting the old bytes needs no new block, so a full disk cannot stop it;
    // the file is cut only afterwards, so it never stands empty.
    bool written = pwrite(fd, bytes, sizeof bytes, 0) == ScoreSize;
    if (written && info.st_size > ScoreSize) {
        written = ftruncate(fd, ScoreSize) == 0;
    }
    written = written && fsync(fd) == 0;
    return close(fd) == 0 && written;
}
