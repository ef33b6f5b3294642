// A host process that loads the component the way a client application does (dlopen, with no
// link to the camera SDK of its own), starts a collection, unloads the component again while
// the collection runs, and goes on for a while: SDK threads keep drawing frames and a camera is
// plugged in, so that the event relay is called after the unload. Exit status 0 when the
// process lived through it. Argument: the client module, the usbcam-sim tool.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

extern char **environ;

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dlclose_host CLIENT USBCAM-SIM CAMERA-FILE\n");
        return 2;
    }
    void *client = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (client == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto start = reinterpret_cast<int (*)(const char *)>(dlsym(client, "fc_client_start"));
    if (start == nullptr || start("VCAM0001") != 0) return 4;
    if (dlclose(client) != 0) return 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    char *plug[] = {argv[2], const_cast<char *>("plug"), argv[3], nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, plug, environ) != 0) return 6;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("lived through the unload\n");
    return 0;
}
