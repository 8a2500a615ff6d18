#pragma once
// DirUtils over the POSIX file system. Keeps no state: one instance serves several threads.

#include "Classes/system/DirUtils.h"

class DirUtilsPOSIX : public DirUtils {
public:
    int mkdir(const char* path) override;
    int unlink(const char* path) override;
    /// Depth first: entries that are directories are removed through rmdir (this virtual
    /// operation), every entry is then unlinked. A symbolic link is never followed: it is
    /// unlinked like a file, so only the tree below `path` itself is ever touched. Entries of
    /// unknown type in the listing are classified with lstat.
    int rmdir(const char* path) override;
};
