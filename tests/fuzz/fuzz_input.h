#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads a fuzzer's bytes front to back; past the end every read gives
// zeros, so any input, however short, describes a whole case.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    uint8_t byte() { return offset < size ? data[offset++] : 0; }

    // Little-endian, as the seed files are written.
    uint32_t number(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= uint32_t(byte()) << (8 * i);
        }
        return value;
    }

    // Copies up to count bytes to destination; the rest is left as it is.
    void copy(void* destination, size_t count) {
        const size_t available = offset < size ? size - offset : 0;
        const size_t taken = count < available ? count : available;
        if (taken > 0) {
            std::memcpy(destination, data + offset, taken);
        }
        offset += taken;
    }

    bool empty() const { return offset >= size; }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};
