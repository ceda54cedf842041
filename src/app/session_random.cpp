#include "session_random.h"

#include <cstdlib>

namespace {

#ifdef __EMSCRIPTEN__
constexpr Generator LibraryGenerator = Generator::Musl;
#else
constexpr Generator LibraryGenerator = Generator::Glibc;
#endif

// The C library's rand() gives what the generator would after srand(seed):
// a few numbers tell, and srand(seed) again takes them back.
bool libraryIs(Generator generator, uint32_t seed) {
    RecordRandom expected(generator, seed);
    std::srand(seed);
    bool same = true;
    for (int i = 0; i < 8; ++i) {
        same = std::rand() == expected.next() && same;
    }
    std::srand(seed);
    return same;
}

} // namespace

void SessionRandom::seed(uint32_t seed) {
    seeded = seed;
    library = CLibraryRandom();
    standInDraws = 0;
    if (libraryIs(LibraryGenerator, seed)) {
        standIn.reset();
    } else {
        standIn.emplace(Generator::Glibc, seed);
    }
}

int SessionRandom::next() {
    if (standIn) {
        ++standInDraws;
        return standIn->next();
    }
    return library.next();
}

Generator SessionRandom::generator() const {
    return standIn ? Generator::Glibc : LibraryGenerator;
}

uint32_t SessionRandom::draws() const {
    return standIn ? standInDraws : library.draws();
}
