#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A recorded run: which generator made its tunnel, where in that
// generator's sequence the tunnel began, and the thrust of every tick.
// Its bytes are the .wyrmrun format, version 1 (docs/run-format.md).

enum class Generator : uint8_t { Glibc = 1, Musl = 2 };

struct RunRecord {
    Generator generator = Generator::Glibc;
    uint32_t seed = 0;        // given to srand
    uint32_t draws = 0;       // rand() calls after srand, before this run's tunnel was built
    std::vector<bool> thrust; // one entry per tick from 0, the crash tick included
};

// Every recorded run flies through the game's field.
constexpr int RunFieldWidth = 256;
constexpr int RunFieldHeight = 128;

// The header: magic and version, generator, padding, seed, draws, ticks.
constexpr size_t RunHeaderSize = 24;
// From tick 128 * 35 on the generated columns are no taller than a block,
// and that tick's block column closes the opening; the worm meets it
// width - width / 3 ticks later, so no run outlives that tick.
constexpr uint32_t LastPossibleTick = 128 * 35 + (RunFieldWidth - RunFieldWidth / 3);
constexpr uint32_t MaxRunTicks = LastPossibleTick + 1;
constexpr size_t MaxRunRecordSize = RunHeaderSize + (MaxRunTicks + 7) / 8;
// The most numbers a session can plausibly have drawn before a run: runs
// draw at most about 4.2 numbers per second of play, so this is more than
// eleven days of play without a pause; see docs/run-format.md.
constexpr uint32_t MaxRunDraws = 1u << 22;

// The .wyrmrun bytes of a run, version 1.
std::vector<uint8_t> encodeRun(const RunRecord& run);
