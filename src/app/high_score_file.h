#pragma once

#include <cstdint>
#include <string>

// The best score on disk: exactly four bytes, least significant first.
class HighScoreFile {
public:
    explicit HighScoreFile(std::string path);

    // A missing, unreadable or short file reads as 0; bytes past the fourth are ignored.
    uint32_t read() const;

    // Replaces the file whole, so an interrupted write leaves the old score or the new one,
    // never a mix; only a folder that takes no new files gets the file rewritten in place.
    // False when the file was left as it was.
    bool write(uint32_t score) const;

private:
    std::string path;
};
