/*
 * Runs Xvfb as a child process and learns its display number through a pipe. The constructor
 * blocks until Xvfb writes a line or closes its end; the destructor ends the child and reaps it.
 */
#include "PrivateXServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fcbench {

PrivateXServer::PrivateXServer() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    // Xvfb gets the write end by number; the pipe lacks O_CLOEXEC, so it stays open across the
    // exec.
    const std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                          "-screen",       "0",          "1920x1080x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, so an Xvfb that exits early gives end of file, not
    // an endless wait.
    std::string number;
    char c = 0;
    while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

}  // namespace fcbench
