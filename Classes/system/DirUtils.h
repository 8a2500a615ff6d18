#pragma once
// Directory operations of the platform. Paths are NUL-terminated UTF-8; results are the POSIX
// style 0 (success) / -1 (failure) unless an operation says otherwise.

class DirUtils {
public:
    DirUtils() = default;
    DirUtils(const DirUtils&) = delete;
    DirUtils& operator=(const DirUtils&) = delete;

    /// Creates one directory (mode 0755); parents are not created; an existing one fails.
    virtual int mkdir(const char* path) = 0;
    /// Removes one file.
    virtual int unlink(const char* path) = 0;
    /// Removes a whole directory tree. 0 when `path` cannot be opened as a directory (nothing
    /// is done), otherwise the result of removing `path` itself.
    virtual int rmdir(const char* path) = 0;

    virtual ~DirUtils() = default;
};
