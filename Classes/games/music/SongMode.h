#pragma once
// A song to follow on the keytar and the xylophone: the song button (layout id "song", its
// callback "song") starts a nursery tune of the bundle's "commons/songs.xml" (entries "Songs",
// the number of tunes, and "Song0", "Song1", …: key numbers separated by spaces). The next key
// of the tune glows and waits; playing it moves the glow on, a wrong key only plays its own
// note, and after the last note the song is over. The button again, or leaving the screen,
// ends it. Each press of the button while no song runs starts the next tune, round the list.
//
// A plain object held by value by its screen; the glow is a child of the screen's layer.

#include <cstdint>
#include <functional>
#include <vector>

class Instrument;
namespace engine {
class Layer;
class Node;
class Sprite;
}  // namespace engine

class SongMode {
public:
    /// The node of key `index` the glow lies over (null: none).
    using KeyNode = std::function<engine::Node*(uint32_t index)>;

    /// Reads the tunes, binds the layout's "song" callback and adds the hidden glow to
    /// `layer`. A bundle without the tunes file has no songs: the button does nothing.
    void attach(Instrument& instrument, engine::Layer* layer, KeyNode keyNode);

    /// The song button: starts the next tune, or ends the one running.
    void toggle();
    /// Key `index` was played.
    void notePlayed(uint32_t index);
    /// The keys moved (another keyboard shows): the glow follows.
    void refresh();

    bool isActive() const { return active; }
    /// The key the tune waits for (only while active).
    uint32_t getNextKey() const { return tunes[tune][step]; }
    size_t getTune() const { return tune; }
    size_t getStep() const { return step; }
    const std::vector<std::vector<uint32_t>>& getTunes() const { return tunes; }
    engine::Sprite* getGlow() const { return glow; }

private:
    void end();

    Instrument* instrument = nullptr;  // the screen's; observer
    engine::Layer* layer = nullptr;    // observer
    KeyNode keyNode;
    engine::Sprite* glow = nullptr;  // child of the layer
    std::vector<std::vector<uint32_t>> tunes;
    bool active = false;
    size_t tune = 0;  // the tune running, or the last one
    size_t step = 0;  // its note the child is to play next
    size_t next = 0;  // the tune the button starts next
};
