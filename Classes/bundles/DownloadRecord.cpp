#include "Classes/bundles/DownloadRecord.h"

#include <utility>

DownloadRecord::~DownloadRecord() { closeFile(); }

bool DownloadRecord::openFile(const std::string& path) {
    closeFile();
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    if (!writeBuffer) writeBuffer = std::make_unique<char[]>(kWriteBufferBytes);
    std::setvbuf(file, writeBuffer.get(), _IOFBF, kWriteBufferBytes);
    return true;
}

void DownloadRecord::closeFile() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

std::vector<float> DownloadRecord::addProgress(float progress) {
    pendingProgress.push_back(progress);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver < kHandOverInterval) return {};
    lastHandOver = now;
    return std::exchange(pendingProgress, {});
}

std::vector<float> DownloadRecord::takePendingProgress() {
    return std::exchange(pendingProgress, {});
}
