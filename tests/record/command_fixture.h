#pragma once

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Runs the programs under test in a folder of the test's own, with their
// outputs and exit status read back.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandTest : public ::testing::Test {
protected:
    // Runs the verifier on the given files of the test's folder.
    Outcome verify(const std::vector<std::string>& names) {
        std::string command = std::string("'") + WYRMBORE_VERIFY + "'";
        for (const std::string& name : names) {
            command += " '" + dir.file(name) + "'";
        }
        return run(command);
    }

    // Runs a command line made of the test's own arguments, with both outputs captured.
    Outcome run(std::string command) {
        command += " >'" + dir.file("out.txt") + "' 2>'" + dir.file("err.txt") + "'";
        const int status = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto out = readBytes(dir.file("out.txt"));
        const auto err = readBytes(dir.file("err.txt"));
        outcome.out.assign(out.begin(), out.end());
        outcome.err.assign(err.begin(), err.end());
        return outcome;
    }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeBytes(dir.file(name), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }

    TempDir dir;
};
