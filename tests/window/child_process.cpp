#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "wait_until.h"

extern char** environ;

namespace {

std::string nameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names) {
        if (candidate == name) {
            return true;
        }
    }
    return false;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

std::vector<std::string> environmentWith(const std::vector<std::string>& removed,
                                         const std::vector<std::string>& added) {
    std::vector<std::string> addedNames;
    for (const std::string& entry : added) {
        addedNames.push_back(nameOf(entry));
    }
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        if (!contains(removed, name) && !contains(addedNames, name)) {
            result.push_back(*entry);
        }
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        stop(SIGKILL);
    }
}

std::string ChildProcess::start(const SpawnOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }
    const int outputFlags = O_WRONLY | O_CREAT | O_TRUNC;
    if (!options.stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), outputFlags,
                                         0644);
    }
    if (!options.stderrPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), outputFlags,
                                         0644);
    }
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> environment = options.environment;
    std::vector<char*> argvPointers = pointersTo(argv);
    std::vector<char*> environmentPointers = pointersTo(environment);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(),
                                   environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return "cannot start " + options.argv[0] + ": " + std::strerror(error);
    }
    pid_ = pid;
    reaped_ = false;
    return "";
}

bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == pid_) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return result == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    return waitUntil(timeout, [this] { return !running(); });
}

void ChildProcess::stop(int signal) {
    if (pid_ <= 0 || reaped_) {
        return;
    }
    kill(pid_, signal);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = status;
}

int ChildProcess::exitStatus() const {
    if (reaped_ && WIFEXITED(status_)) {
        return WEXITSTATUS(status_);
    }
    return -1;
}

std::string ChildProcess::describeEnd() const {
    if (!reaped_) {
        return "still running";
    }
    if (WIFEXITED(status_)) {
        return "exit status " + std::to_string(WEXITSTATUS(status_));
    }
    return "killed by signal " + std::to_string(WTERMSIG(status_));
}

std::string runToEnd(const SpawnOptions& options, std::chrono::milliseconds timeout) {
    ChildProcess child;
    const std::string error = child.start(options);
    if (!error.empty()) {
        return error;
    }
    if (!child.waitForExit(timeout)) {
        return options.argv[0] + " did not end in time";
    }
    if (child.exitStatus() != 0) {
        return options.argv[0] + " ended with " + child.describeEnd();
    }
    return "";
}
