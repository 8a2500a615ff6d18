/*
 * Turns layout text into a node tree by recursive descent. The build runs inside init, so the
 * creator table has to be complete before the text is parsed. createUi picks the root element and
 * createWidget finds a creator for each element name, calling itself for the children. Ids are
 * recorded during the build, while callback names are looked up only when processCallback runs, so
 * callbacks can be registered after the builder is created.
 */
#include "Classes/ui/UiBuilder.h"

#include <tinyxml2.h>

#include <cassert>
#include <stdexcept>

#include "Classes/system/CfgReader.h"
#include "Classes/ui/xmlui/Group.h"
#include "Classes/ui/xmlui/Image.h"
#include "Classes/ui/xmlui/Label.h"
#include "Classes/ui/xmlui/Menu.h"
#include "Classes/ui/xmlui/MenuItem.h"
#include "Classes/ui/xmlui/Root.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

UiBuilder* UiBuilder::create(const std::string& file, const std::string& bundle) {
    return create(file, bundle, WidgetCreators());
}

UiBuilder* UiBuilder::create(const std::string& file, const std::string& bundle,
                             const WidgetCreators& creators) {
    return engine::create<UiBuilder>(file, bundle, creators);
}

UiBuilder* UiBuilder::create(const std::string& file, const WidgetCreators& creators) {
    return create(file, std::string(), creators);
}

bool UiBuilder::init(const std::string& file, const std::string& bundle,
                     const WidgetCreators& creators) {
    if (!Node::init()) return false;
    widgetCreators = creators;
    // Must follow the assignment above, which would otherwise wipe out the built-in entries.
    fillWidgetCreator();
    auto& files = engine::FileUtils::getInstance();
    const std::string path = getPath(bundle, file);
    // Set before the build starts, so that an error raised during it can name the file.
    sourceFile = files.fullPathForFilename(path);
    createUi(files.getStringFromFile(path));
    return true;
}

void UiBuilder::fillWidgetCreator() {
    widgetCreators["ui"] = xmlUI::Root::create;
    widgetCreators["root"] = xmlUI::Root::create;
    widgetCreators["group"] = xmlUI::Group::create;
    widgetCreators["image"] = xmlUI::Image::create;
    widgetCreators["label"] = xmlUI::Label::create;
    widgetCreators["menu"] = xmlUI::Menu::create;
    widgetCreators["item"] = xmlUI::MenuItem::create;
}

std::string UiBuilder::getPath(const std::string& bundle, const std::string& file) {
    // Same resolution (and messages) as configuration files; the resolved path is the bundle
    // directory with its "/" followed by the file, so the directory is what precedes `file`.
    std::string path = CfgReader::getPath(bundle, file);
    // For file "popup.xml" (9 characters) and path "cache/b/popup.xml" (17), the first 8 are kept:
    // "cache/b/".
    if (!bundle.empty()) bundlePath = path.substr(0, path.size() - file.size());
    return path;
}

void UiBuilder::createUi(const std::string& text) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The message itself stays as it is; the log line before it tells the author where to look.
    const char* problem = nullptr;
    const tinyxml2::XMLElement* root = nullptr;
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        problem = document.ErrorStr();
    } else {
        root = document.FirstChildElement("ui");
        if (root == nullptr) root = document.FirstChildElement("root");
        if (root == nullptr) problem = "no top-level <ui> or <root> element";
    }
    if (problem != nullptr) {
        ENGINE_LOGE("UiBuilder", "%s:%d: %s",
                    sourceFile.empty() ? "(layout text)" : sourceFile.c_str(),
                    document.ErrorLineNum(), problem);
        throw std::runtime_error("Invalid xml");
    }
    // The null parent makes createWidget skip its closing addChild. The elements belong to the
    // local document and die with it when this method returns, so a creator must copy whatever its
    // node needs later.
    createWidget(root, nullptr);
}

engine::Node* UiBuilder::createWidget(const tinyxml2::XMLElement* element, engine::Node* parent) {
    const auto creator = widgetCreators.find(element->Name());
    if (creator == widgetCreators.end()) {
        // Deliberately a plain text value, not a runtime_error: callers tell the two apart.
        throw std::string("Invalid node ") + element->Name();
    }
    engine::Node* node = creator->second(element, parent, *this);
    assert(node != nullptr && "a widget creator answered no node");
    if (const char* id = element->Attribute("id")) {
        // Registered before the children are built, so their creators can already find this node
        // by id. When an id is repeated the map keeps the later node, though both carry the name.
        nodesById[id] = node;
        node->setName(id);
    }
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        createWidget(child, node);
    }
    // Creators run parent first, but attaching runs child first: an item joins its menu before the
    // menu joins its own parent.
    if (parent != nullptr) parent->addChild(node);
    return node;
}

engine::Node* UiBuilder::getNodeById(const std::string& id) const {
    const auto found = nodesById.find(id);
    return found != nodesById.end() ? found->second : nullptr;
}

void UiBuilder::addCallback(const std::string& name, Callback callback) {
    callbacks[name] = std::move(callback);
}

void UiBuilder::delCallback(const std::string& name) {
    // An absent name is ignored. A callback may call this on itself, since processCallback runs a
    // copy.
    callbacks.erase(name);
}

void UiBuilder::processCallback(engine::Ref* /*sender*/, const std::string& name,
                                const std::string& argument) {
    const auto found = callbacks.find(name);
    // An unknown name is not an error, so a layout may name callbacks that nobody has registered.
    if (found == callbacks.end()) return;
    // The callback may replace or remove itself, or drop the node that holds `argument`:
    // call copies of both.
    const Callback callback = found->second;
    const std::string copy = argument;
    callback(copy);
}

std::string UiBuilder::getBundlePath() const {
    return bundlePath;
}
