#pragma once
// A bundle index file's contents as JSON: the header and every record with every field and
// attribute, for `trel-bundle index`.

#include <string>

#include "Classes/bundles/BundleIndexFile.h"

class IndexJson {
public:
    static std::string format(const BundleIndexFile::Contents& contents);
};
