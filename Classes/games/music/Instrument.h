#pragma once
// What the five instrument screens of the music park share: the game prelude (GamePrelude:
// the layout "DIR/DIR.xml" of the "PARK_MUSIC" bundle, its configuration, the back key, the
// tracking, the history, the way back to the park selector), the key groups (one
// MusicParkHelper each), the note files and their playing, the sparkles, and the counters that
// the exit button reports before it returns to the park selector.
//
// A plain object held by value by its screen (the layer); every node it hands out belongs to
// the layer's tree and lives as long as the screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/games/GamePrelude.h"
#include "Classes/ui/Sparkles.h"
#include "engine/base/Types.h"

class CfgReader;
class ExplosionParticles;
class MusicParkHelper;
class UiBuilder;
namespace engine {
class Layer;
class Node;
}  // namespace engine

class Instrument {
public:
    /// The bundle every instrument reads its layout, configuration and notes from.
    static constexpr const char* BUNDLE = "PARK_MUSIC";
    /// z-order of the sparkles: above the layout.
    static constexpr int PARTICLES_Z_ORDER = 2;
    /// z-order of the glows over keys: over the layout, under the sparkles and the bursts.
    static constexpr int GLOW_Z_ORDER = 1;

    /// Where the node shown while a key is held comes from.
    enum class Pressed {
        Own,           // the node prefix + i + "p", hidden at start
        KeyHidden,     // the key itself, hidden at start (it shows only while held)
        KeyUntouched,  // the key itself, its visibility left alone
    };

    /// One group of keys: the helper (a child of the layer) and the key nodes in index order.
    struct KeyGroup {
        MusicParkHelper* helper = nullptr;
        std::vector<engine::Node*> keys;
    };

    Instrument();
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    /// Opens the instrument `game` (its layout "DIR/DIR.xml" in BUNDLE) on `layer` through the
    /// game prelude; the exit button calls `onExit`. Layout and configuration errors are raised
    /// as they are.
    void open(engine::Layer* layer, const GameInfo& game, std::function<void()> onExit);

    UiBuilder* getBuilder() const { return prelude.getBuilder(); }
    const CfgReader& getConfig() const { return prelude.getConfig(); }
    /// The layout node `id`; null when the layout has none.
    engine::Node* node(const std::string& id) const;

    /// Builds the key group prefix + "0", prefix + "1", … (up to the first missing id) with
    /// its helper, whose play-note callback is `playNote` followed by a note burst from the
    /// finger; the helper is added to the layer.
    KeyGroup setupKeys(const std::string& prefix, Pressed pressed,
                       std::function<void(uint32_t index)> playNote);

    /// bundlePath("PARK_MUSIC") + "/" + dir + "/snd/" + sound + index + extension.
    std::string notePath(const std::string& sound, uint32_t index,
                         const std::string& extension = ".wav") const;
    /// Decodes the notes sound + 0 … sound + (count − 1) now, so that no press waits for a
    /// decoder; each file is decoded once and kept while the app runs.
    void preloadNotes(const std::string& sound, uint32_t count,
                      const std::string& extension = ".wav") const;
    /// Plays one note as an effect (pitch 1.0, pan 0.0, gain 1.0) and answers its id. A
    /// missing file is reported once by the audio engine and plays nothing.
    unsigned playNote(const std::string& sound, uint32_t index,
                      const std::string& extension = ".wav", bool loop = false) const;

    /// Every note is seen: a coloured note flies up and fades from `world` (where the finger
    /// touched), inside a white ripple; the colour is the rainbow's colour number `colour`
    /// (modulo its count). Both remove themselves within a second.
    void noteBurst(const engine::Vec2& world, uint32_t colour) const;
    /// `key` lights up: a glow over its box flashes and fades within a third of a second.
    void lightUp(engine::Node* key) const;
    /// Places `cover` (a child of the layer) over `key`'s box, `margin` times its size.
    void placeOver(engine::Node* cover, engine::Node* key, float margin) const;
    /// A picture of the "commons" folder of the bundle ("commons/" + name).
    std::string commonPicture(const std::string& name) const;

    /// The sparkles of `look`, added to the layer above the layout; not started.
    ExplosionParticles* addSparkles(Sparkle look = Sparkle::KeyRow) const;

    /// A counter reported by the exit button, in the order the counters were added; answers
    /// its index for count().
    size_t addCounter(const std::string& eventName);
    void count(size_t counter) { ++counters[counter].second; }
    int32_t getCount(size_t counter) const { return counters[counter].second; }
    /// The counter named `eventName`; -1 when there is none.
    int32_t getCount(const std::string& eventName) const;

    /// The exit button: one trackEvent ("UserBehaviour", "click", name, value) per counter,
    /// then `beforeLeaving` (if set), and the prelude's way out (the home sound, the change to
    /// the park selector).
    void exit(const std::function<void()>& beforeLeaving = {});

private:
    engine::Layer* layer = nullptr;  // the screen; observer
    GamePrelude prelude;
    std::string dir;
    std::vector<std::pair<std::string, int32_t>> counters;
};

/// The quick-row bookkeeping of the keytar, the drum and the xylophone: notes that follow
/// each other within "RowTime" seconds make a row, and a row longer than
/// "KeysInRowToParticle" notes makes sparkles.
struct QuickRow {
    float elapsed = 0.f;      // seconds since the screen started
    float lastKeyTime = 0.f;  // `elapsed` at the last note
    uint32_t keysInRow = 0;   // notes of the current row, counted from its second note
    float rowTime = 0.f;
    int32_t keysInRowToParticle = 0;

    /// Starts with no note yet: "RowTime" and "KeysInRowToParticle" from `config`, the clock and
    /// the row at 0.
    void start(const CfgReader& config);
    /// A note now: true when it continues the row (keysInRow grew), false when it starts a
    /// new one (keysInRow back to 0).
    bool note();
    /// The row is long enough for sparkles (compared as unsigned numbers).
    bool sparkles() const { return keysInRow > static_cast<uint32_t>(keysInRowToParticle); }
    /// The pause since the last note has reached "RowTime".
    bool paused() const { return elapsed - lastKeyTime >= rowTime; }
};
