// posix_helpers.cpp - the POSIX parts of the SDK tests' helpers: temporary directories under
// /tmp, helper processes (runProcess) and the process's thread count.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk_fixture.h"

// Creates scratch directories, runs helper programs and counts the threads of the current process
// through POSIX calls and /proc. runProcess sends a child's stdout and stderr to two files in a
// TempDir of its own, waits for the child to end and only then reads both files back through
// slurp. With files instead of pipes, a child with much output cannot block on a reader that is
// itself waiting for the child.
extern char **environ;

namespace sdktest {

TempDir::TempDir() {
    char pattern[] = "/tmp/usbcamsdk-case-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

namespace {
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &extraEnvironment) {
    TempDir outputs;
    const std::string outPath = outputs.file("out");
    const std::string errPath = outputs.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    // Inherited entries are dropped when an extra one has the same text up to and including "=":
    // with "LANG=C" given, "LANG=de" goes and "LANGUAGE=de" stays.
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string &extra : extraEnvironment)
            replaced = replaced ||
                       text.substr(0, text.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // The pointers refer to the strings in argv and environment, so neither may change before the
    // spawn; posix_spawn needs a null pointer at the end of both arrays.
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    for (const std::string &entry : environment) env.push_back(const_cast<char *>(entry.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    ProcessResult result;
    // args[0] must be a path, since posix_spawn does not search PATH. It returns the error number
    // itself, and on failure exitCode keeps its -1.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("spawn failed: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

int processThreads() {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace sdktest
