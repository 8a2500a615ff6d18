#include "Classes/bundles/DownloadRecord.h"

DownloadRecord::~DownloadRecord() { closeFile(); }

void DownloadRecord::closeFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}
