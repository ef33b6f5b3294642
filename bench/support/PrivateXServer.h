// PrivateXServer.h - an Xvfb server of the benchmark's own (1920x1080, 24 bits), so that the
// drawing benchmarks never touch the user's display.
#ifndef FC_BENCH_PRIVATEXSERVER_H
#define FC_BENCH_PRIVATEXSERVER_H

#include <sys/types.h>

#include <string>

namespace fcbench {

// Starts Xvfb on a display number that Xvfb picks and kills it when destroyed. display() is
// empty when the server could not start (Xvfb missing). Main thread.
class PrivateXServer {
  public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    const std::string &display() const { return m_display; }  // ":N"

  private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace fcbench

#endif  // FC_BENCH_PRIVATEXSERVER_H
