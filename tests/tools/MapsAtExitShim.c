/* MapsAtExitShim.c - an LD_PRELOAD library that copies the process's /proc/self/maps into the
 * file $FC_TEST_MAPS_FILE when the process exits, so that a test sees every library the
 * program mapped while it ran (loaded first, its destructor runs last). */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((destructor)) static void copy_maps_at_exit(void) {
    const char *target = getenv("FC_TEST_MAPS_FILE");
    if (target == NULL || *target == '\0') return;
    int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0) {
        char buffer[8192];
        ssize_t got;
        while ((got = read(in, buffer, sizeof buffer)) > 0) {
            if (write(out, buffer, (size_t)got) != got) break;
        }
        close(out);
    }
    close(in);
}
