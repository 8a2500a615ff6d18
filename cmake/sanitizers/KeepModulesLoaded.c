/* Linked into the programs of sanitizer builds only.
 *
 * Libraries that SDL and the GL stack load at run time (the GL/EGL dispatch libraries, Mesa and
 * its DRI driver, the audio and input back ends) are unloaded again at shutdown. Two things go
 * wrong when that happens under LeakSanitizer:
 *  - what such a library allocated for itself looks unreachable once it is gone, and is
 *    reported without a usable stack;
 *  - the sanitizer runtime keeps its own record of each thread's dynamic TLS blocks, and with
 *    this C library a record left behind by an unloaded module can hold a nonsense range
 *    (seen: a block "from 0x17a9 to 0x18000028ab"); the exit-time leak check then scans it and
 *    its tracer dies with signal 11.
 * This dlclose, which every library's calls bind to, marks the module as never to be unloaded
 * (RTLD_NODELETE) before handing the call on to the real dlclose, so every module stays mapped
 * until the process ends. Leaks of our own code are still reported: our code is never
 * unloaded anyway.
 *
 * That record is wrong more often than that: rarely (about one program in a few hundred, more
 * often on a loaded machine) a thread's record holds such a range with every module still
 * loaded, and the exit-time check dies the same way (seen: "Tracer caught signal 11:
 * addr=0x1160"). So the runtime is told not to watch the dynamic TLS blocks at all
 * (intercept_tls_get_addr=0, below). Only blocks of modules loaded at run time are affected,
 * and those are the libraries above, not ours: our code's thread-local variables live in the
 * static TLS of the program, which is still scanned. ASAN_OPTIONS set by hand still win. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>

int dlclose(void* handle) {
    static int (*realDlclose)(void*);
    if (realDlclose == NULL) realDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL &&
        map->l_name[0] != '\0')
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return realDlclose(handle);
}

const char* __asan_default_options(void) { return "intercept_tls_get_addr=0"; }
