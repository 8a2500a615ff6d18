/*
 * Turns touches on slanted bars into notes by testing them against ring sectors. init builds one
 * sector per bar node from the configuration, and the key helper then asks isInContact, which
 * brings the point into world space first. A bar that is hit reaches playSnd, which feeds the
 * quick-playing row, sounds the note and reports the key to the song. update lets a pause in the
 * playing stop the sparkles.
 */
#include "Classes/games/music/XylofonScene.h"

#include <cmath>

#include "Classes/games/music/MusicParkHelper.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/ExplosionParticles.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/audio/AudioEngine.h"

namespace {

/// `point` turned about `center` by `angle` radians, counter-clockwise.
engine::Vec2 rotateAbout(const engine::Vec2& point, const engine::Vec2& center, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float dx = point.x - center.x;
    const float dy = point.y - center.y;
    return {center.x + dx * c - dy * s, center.y + dx * s + dy * c};
}

float angleFrom(const engine::Vec2& center, const engine::Vec2& point) {
    return std::atan2(point.y - center.y, point.x - center.x);
}

}  // namespace

XylofonScene::XylofonCollisionArea XylofonScene::XylofonCollisionArea::create(
    const CfgReader& config, const UiBuilder& builder, int k) {
    const int c = config.getInt("CollisionCenterKeyIndex");
    engine::Node* marker = builder.getNodeById("key" + std::to_string(c) + "p");
    // Without the marker node the ring is centred relative to the world origin.
    const engine::Vec2 w = marker && marker->getParent()
                               ? marker->getParent()->convertToWorldSpace(marker->getPosition())
                               : engine::Vec2();
    XylofonCollisionArea area;
    area.center = {w.x, w.y + config.getFloat("CollisionCenterPointYOffset")};
    area.innerRadius = config.getFloat("CollisionInternalRadious");
    area.outerRadius = config.getFloat("CollisionExternalRadious");
    const engine::Vec2 top{area.center.x, area.center.y + area.outerRadius};
    const float width = config.getFloat("CollisionAngleWidth");
    // Sectors are measured from the point straight above the centre, and bars before bar c lie
    // counter-clockwise of it. With c = 3, a width of 0.2 and a gap of 0.01, bar 1 has h = 0.4 and
    // reaches from 0.31 to 0.49 radians.
    const float h = static_cast<float>(c - k) * width;
    const float half = width * 0.5f;
    const float gap = config.getFloat("CollisionAngleGap");
    area.upperEdge = rotateAbout(top, area.center, h + half - gap);
    area.lowerEdge = rotateAbout(top, area.center, h - half + gap);
    return area;
}

bool XylofonScene::XylofonCollisionArea::isInContact(const engine::Vec2& p) const {
    const float d = std::hypot(p.x - center.x, p.y - center.y);
    if (!(innerRadius < d && d < outerRadius)) return false;
    const float a = angleFrom(center, p);
    // Only the direction of the edge points counts here, not their distance.
    return angleFrom(center, lowerEdge) < a && a < angleFrom(center, upperEdge);
}

bool XylofonScene::init() {
    if (!Layer::init()) return false;
    keysCount = instrument.addCounter("XYLOFON_keys");
    instrument.open(this, GAME, [this] { exitCallback(); });
    const CfgReader& config = instrument.getConfig();
    row.start(config);

    const Instrument::KeyGroup group =
        instrument.setupKeys("key", Instrument::Pressed::Own, [this](uint32_t index) {
            instrument.count(keysCount);
            playSnd("key", index);
        });
    // A bar's place in group.keys is its number k, so the order of the keys decides which sector
    // each gets. The sectors are world coordinates worked out once: a bar moved later would keep
    // its old touch area.
    for (size_t j = 0; j < group.keys.size(); ++j)
        collisionAreas[group.keys[j]] =
            XylofonCollisionArea::create(config, *instrument.getBuilder(), static_cast<int>(j));
    group.helper->setIsInContactCallback(
        [this](const engine::Vec2& point, engine::Node* bar) { return isInContact(point, bar); });
    instrument.preloadNotes("key", group.helper->getKeyCount());

    engine::AudioEngine::getInstance().stopBackgroundMusic(false);
    scheduleUpdate();
    particles = instrument.addSparkles(Sparkle::WhiteKeyRow);
    song.attach(instrument, this,
                [this](uint32_t index) { return instrument.node("key" + std::to_string(index)); });
    return true;
}

bool XylofonScene::isInContact(const engine::Vec2& point, engine::Node* bar) const {
    const auto it = collisionAreas.find(bar);
    // A node without a sector is never hit.
    if (it == collisionAreas.end()) return false;
    engine::Node* parent = bar->getParent();
    return it->second.isInContact(parent ? parent->convertToWorldSpace(point) : point);
}

void XylofonScene::playSnd(const std::string& sound, uint32_t index) {
    // row.note() stands first so that every note reaches the row; sparkles() is asked only if it
    // answers true.
    if (row.note() && row.sparkles()) particles->start();
    instrument.playNote(sound, index);
    song.notePlayed(index);
}

void XylofonScene::update(float dt) {
    // The pause is tested before this frame's time is added, so that time counts from the next
    // frame on.
    if (row.paused()) particles->stop();
    row.elapsed += dt;
}

void XylofonScene::exitCallback() {
    instrument.exit();
}
