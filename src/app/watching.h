#pragma once

#include <string>

#include "game.h"

// Watching a recorded run: the W key on the title screen watches best.wyrmrun,
// `--replay FILE` the record named. A record is watched only when verifyRun
// finds it valid; otherwise one line on standard output says why, e.g.
// "Wyrmbore: cannot watch best.wyrmrun: no best run has been recorded yet",
// and the caller goes on with the title screen.

// Each call answers with that line, without its newline, or with nothing when
// the replay began.

// Watches the best run's record.
std::string watchBestRun(Game& game);

// Watches the record in the file at path (any file the player names, read to
// its end or past the longest record).
std::string watchRecordFile(Game& game, const std::string& path);

// Watches a record's bytes, named as the player knows them.
std::string watchRecordBytes(Game& game, const uint8_t* bytes, size_t size,
                             const std::string& name);
