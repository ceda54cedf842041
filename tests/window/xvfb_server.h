#pragma once

#include <string>

#include "child_process.h"

// A private X server for one test: Xvfb picks a free display number itself
// and reports it through a pipe once it accepts connections.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with a 1024x768 screen of depth 24, its output in
    // logPath; empty on success, else what went wrong.
    std::string start(const std::string& logPath);
    // ":N" once started.
    const std::string& displayName() const { return displayName_; }

private:
    ChildProcess server_;
    std::string displayName_;
};
