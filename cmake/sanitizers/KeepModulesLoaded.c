/* Linked into the test programs of sanitizer builds only.
 *
 * The GL driver that SDL loads for offscreen rendering is unloaded again at shutdown; what it
 * allocated for itself then looks unreachable and LeakSanitizer reports it, without a usable
 * stack (the module is gone). Keeping every loaded module in place until the process ends
 * leaves those allocations reachable, while leaks of our own code are still reported. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
