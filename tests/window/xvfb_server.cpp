#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace {

const std::chrono::milliseconds StartTimeout(20000);

// Reads the display number Xvfb writes, one line, before the deadline.
std::string readDisplayNumber(int fd) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return "";
        }
        pollfd request = {fd, POLLIN, 0};
        if (poll(&request, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1) {
            return "";
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
}

} // namespace

XvfbServer::~XvfbServer() {
    server_.stop(SIGTERM);
}

std::string XvfbServer::start(const std::string& logPath) {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return "cannot make a pipe for Xvfb";
    }
    // Only the write end goes to the server.
    fcntl(fds[1], F_SETFD, 0);
    SpawnOptions options;
    // Keys held by a test must stay held: the server repeats one only after
    // a minute rather than after about two thirds of a second.
    options.argv = {"Xvfb",      "-displayfd",  std::to_string(fds[1]),
                    "-screen",   "0",           "1024x768x24",
                    "-nolisten", "tcp",         "-ardelay",
                    "60000",     "-arinterval", "60000"};
    options.environment = environmentWith({}, {});
    options.stdoutPath = logPath;
    options.stderrPath = logPath;
    std::string error = server_.start(options);
    close(fds[1]);
    if (error.empty()) {
        const std::string number = readDisplayNumber(fds[0]);
        if (number.empty()) {
            server_.running();
            error = "Xvfb reported no display (" + server_.describeEnd() + "), see " + logPath;
        } else {
            displayName_ = ":" + number;
        }
    }
    close(fds[0]);
    return error;
}
