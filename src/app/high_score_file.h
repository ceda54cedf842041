#pragma once

#include <cstdint>
#include <string>

// The best score on disk: exactly four bytes, least significant first.
class HighScoreFile {
public:
    explicit HighScoreFile(std::string path);

    // A missing, unreadable or short file reads as 0, and so does anything but a
    // regular file (a FIFO, a device, a folder), which is never waited on; bytes
    // past the fourth are ignored.
    uint32_t read() const;

    // Overwrites the first four bytes where the file stands, through any link, then
    // cuts a longer file to four; creates the file when it is missing. The file keeps
    // its owner, mode and links, and an existing one needs no new disk space. Anything
    // but a regular file is left alone. True only when the four bytes were written, a
    // longer file cut and the file flushed to disk. On false the file may still hold
    // the old score, the new one not yet safe on disk, or nothing (a file just created
    // on a full disk).
    bool write(uint32_t score) const;

private:
    std::string path;
};
