#include "record_random.h"

RecordRandom::RecordRandom(Generator generator, uint32_t seed)
    : generator(generator), glibc(generator == Generator::Glibc ? seed : 1),
      musl(generator == Generator::Musl ? seed : 1) {}

int RecordRandom::next() {
    return generator == Generator::Musl ? musl.next() : glibc.next();
}

void RecordRandom::skip(uint32_t draws) {
    if (generator == Generator::Musl) {
        for (uint32_t i = 0; i < draws; ++i) {
            musl.next();
        }
    } else {
        for (uint32_t i = 0; i < draws; ++i) {
            glibc.next();
        }
    }
}
