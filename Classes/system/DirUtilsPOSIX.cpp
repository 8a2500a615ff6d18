#include "Classes/system/DirUtilsPOSIX.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

int DirUtilsPOSIX::mkdir(const char* path) { return ::mkdir(path, 0755) == 0 ? 0 : -1; }

int DirUtilsPOSIX::unlink(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

int DirUtilsPOSIX::rmdir(const char* path) {
    // O_NOFOLLOW: a path that is a symbolic link is not opened, so a link never leads the
    // removal into the tree it points to.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string full = std::string(path) + "/" + name;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st{};
            isDirectory = ::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDirectory) rmdir(full.c_str());
        unlink(full.c_str());
    }
    ::closedir(dir);
    return ::rmdir(path) == 0 ? 0 : -1;
}
