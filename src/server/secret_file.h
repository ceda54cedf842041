#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The daily secret of a data folder kept in a file of its own (mode 0600),
// made at the first start. Two processes starting together agree on one
// secret: the file appears whole or not at all.
class SecretFile {
public:
    explicit SecretFile(std::string path);

    // Reads the secret, or makes and stores one when there is none yet.
    // Throws std::runtime_error when the file cannot be read or written or
    // holds something that is no secret of ours.
    std::vector<uint8_t> loadOrCreate() const;

private:
    std::string path;
};
