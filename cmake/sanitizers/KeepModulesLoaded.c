/* Linked into the programs of sanitizer builds only.
 *
 * The GL stack that SDL loads for offscreen rendering (the GL/EGL dispatch libraries, Mesa and
 * its DRI driver) is unloaded again at shutdown; what the driver allocated for itself then
 * looks unreachable and LeakSanitizer reports it without a usable stack (the module is gone).
 * This dlclose, which every library's calls bind to, marks those libraries as never to be
 * unloaded (RTLD_NODELETE) before handing the call on to the real dlclose. Every other module
 * is unloaded as usual, and leaks of our own code are still reported. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int isGraphicsDriver(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return strncmp(name, "libGL", 5) == 0 || strncmp(name, "libEGL", 6) == 0 ||
           strncmp(name, "libglapi", 8) == 0 || strncmp(name, "libgallium", 10) == 0 ||
           strstr(name, "_dri.so") != NULL;
}

int dlclose(void* handle) {
    static int (*realDlclose)(void*);
    if (realDlclose == NULL) realDlclose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL &&
        isGraphicsDriver(map->l_name))
        dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return realDlclose(handle);
}
