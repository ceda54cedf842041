#include "high_score_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

HighScoreFile::HighScoreFile(std::string path) : path(std::move(path)) {}

uint32_t HighScoreFile::read() const {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return 0;
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (got != sizeof bytes) {
        return 0;
    }
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

namespace {

// Rewrites the file where it stands, for a folder that takes no new files.
bool writeInPlace(const std::string& path, const unsigned char (&bytes)[4]) {
    FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    return std::fclose(file) == 0 && written;
}

} // namespace

bool HighScoreFile::write(uint32_t score) const {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(score),
        static_cast<unsigned char>(score >> 8),
        static_cast<unsigned char>(score >> 16),
        static_cast<unsigned char>(score >> 24),
    };
    // A link is written through, as an in-place write would: what it points at is replaced.
    std::string target = path;
    char resolved[PATH_MAX] = "";
    if (realpath(path.c_str(), resolved) != nullptr) {
        target = resolved;
    }
    struct stat existing = {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    // A file we may not write to stays as it is, just as an in-place write would leave it.
    if (exists && access(target.c_str(), W_OK) != 0) {
        return false;
    }

    const std::string temporary = target + "." + std::to_string(getpid()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return exists && writeInPlace(target, bytes);
    }
    bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    // The replacement keeps the permissions the player gave the old file.
    if (written && exists) {
        written = fchmod(fd, existing.st_mode & 07777) == 0;
    }
    written = written && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    unlink(temporary.c_str());
    return false;
}
