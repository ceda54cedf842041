#include "session_random.h"

#include <cstdlib>

namespace {

// The generator behind the C library's rand(), where it is known to be one of
// the two records name: glibc's on the desktop, musl's in the browser build.
#if defined(__EMSCRIPTEN__)
constexpr bool LibraryKnown = true;
constexpr Generator LibraryGenerator = Generator::Musl;
#elif defined(__GLIBC__)
constexpr bool LibraryKnown = true;
constexpr Generator LibraryGenerator = Generator::Glibc;
#else
constexpr bool LibraryKnown = false;
constexpr Generator LibraryGenerator = Generator::Glibc;
#endif

} // namespace

void SessionRandom::seed(uint32_t seed) {
    seeded = seed;
    library = CLibraryRandom();
    standInDraws = 0;
    if (LibraryKnown) {
        std::srand(seed);
    } else {
        standIn.emplace(LibraryGenerator, seed);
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
    return LibraryGenerator;
}

uint32_t SessionRandom::draws() const {
    return standIn ? standInDraws : library.draws();
}
