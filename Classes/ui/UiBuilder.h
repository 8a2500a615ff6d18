#pragma once
// The layout builder. One builder reads one XML layout file, builds the node tree it
// describes and becomes that tree's root (a screen-sized node whose origin is the centre of
// the visible screen; the screen adds it as a child). Afterwards it finds nodes by their
// layout `id`, routes menu-item presses to callbacks registered by name, and tells widgets
// where the layout's pictures and fonts lie.
//
// Layout files are named by (file, bundle): an empty bundle means the packaged assets,
// otherwise the file lies in that bundle's cache directory. Pictures and fonts named in the
// layout are looked for under the same directory (getBundlePath() + name).
//
// The root is the first top-level `ui` element, else the first top-level `root` element;
// other top-level elements (such as a `config` section) are ignored. Every element below it
// is built by the widget creator registered under its name: `ui`, `root`, `group`, `image`,
// `label`, `menu` and `item` are built in (xmlUI widgets); callers may add more kinds but
// cannot replace these. A node built from an element with an `id` is registered under it and
// carries it as its engine node name, so scripts can find it.
//
// Errors (none is caught here; a half-built builder is simply dropped):
//   std::runtime_error  the file-resolution messages ("Bundle B not found", "File F not found
//                       in bundle B", "File F not found"), "Invalid xml" (bad text or no
//                       root element) and every widget message
//   std::string         "Invalid node " + element name, for an element without a creator
//
// Main thread only.

#include <functional>
#include <map>
#include <string>

#include "engine/scene/Node.h"

namespace tinyxml2 {
class XMLElement;
}

class UiBuilder;

/// Builds the node of one layout element and answers it (autoreleased, ready to be added to
/// `parent`; the creator must not add it). `parent` is null only for the root element.
using WidgetCreator = std::function<engine::Node*(const tinyxml2::XMLElement* element,
                                                  engine::Node* parent, UiBuilder& builder)>;

class UiBuilder : public engine::Node {
public:
    using Callback = std::function<void(const std::string& argument)>;
    using WidgetCreators = std::map<std::string, WidgetCreator>;

    /// Builds the layout `file` of `bundle` (empty: the packaged assets); autoreleased.
    static UiBuilder* create(const std::string& file, const std::string& bundle);
    /// Same, with extra element kinds (a creator under a built-in name is ignored).
    static UiBuilder* create(const std::string& file, const std::string& bundle,
                             const WidgetCreators& creators);
    /// Same, for a layout among the packaged assets.
    static UiBuilder* create(const std::string& file, const WidgetCreators& creators);

    /// Parses layout text and builds its root element into this builder.
    void createUi(const std::string& text);
    /// Builds `element` and, depth first, its children; adds the node to `parent` (when not
    /// null) only after its whole subtree is built. Answers the node.
    engine::Node* createWidget(const tinyxml2::XMLElement* element, engine::Node* parent);

    /// The node built from the last element carrying `id`, or null. Not retained: valid while
    /// the node stays in the tree.
    engine::Node* getNodeById(const std::string& id) const;

    /// Registers `callback` under `name`, replacing any earlier one.
    void addCallback(const std::string& name, Callback callback);
    void delCallback(const std::string& name);
    /// Calls the callback registered under `name` with `argument`; nothing when none is.
    /// `sender` (the object that fired) is not used.
    void processCallback(engine::Ref* sender, const std::string& name, const std::string& argument);

    /// Directory prefix of the layout's bundle, ending in "/"; empty for the assets.
    std::string getBundlePath() const;
    /// The resolved layout file being built, for messages; empty for text given to createUi.
    const std::string& getSourceFile() const { return sourceFile; }

protected:
    friend struct engine::Factory;
    UiBuilder() = default;
    using Node::init;
    /// Resolves and reads the file, then builds it (see the file comment for the errors).
    bool init(const std::string& file, const std::string& bundle, const WidgetCreators& creators);

private:
    /// Registers the built-in creators over any caller's creator of the same name.
    void fillWidgetCreator();
    /// Resolves (bundle, file) like configuration files and keeps the bundle directory.
    std::string getPath(const std::string& bundle, const std::string& file);

    std::map<std::string, engine::Node*> nodesById;
    std::map<std::string, Callback> callbacks;
    std::string bundlePath;
    std::string sourceFile;
    WidgetCreators widgetCreators;
};
