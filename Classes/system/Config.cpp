#include "Classes/system/Config.h"

#include "Classes/system/CfgReader.h"

Config* Config::instance = nullptr;

Config::Config(const std::string& file) : reader(std::make_unique<CfgReader>(file, "")) {}

Config::~Config() = default;

Config* Config::getInstance() {
    if (instance == nullptr) instance = new Config(kFile);
    return instance;
}

std::string Config::getString(const std::string& key) { return getInstance()->reader->getString(key); }
int32_t Config::getInt(const std::string& key) { return getInstance()->reader->getInt(key); }
float Config::getFloat(const std::string& key) { return getInstance()->reader->getFloat(key); }
engine::Vec2 Config::getPoint(const std::string& key) { return getInstance()->reader->getPoint(key); }
