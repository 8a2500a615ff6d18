/*
 * Plays the music park's instruments through simulated fingers and checks the notes requested, the
 * pictures shown, the volume set and the events sent on leaving. A test usually writes its
 * settings, opens a screen with the logs cleared, queues touches and runs frames so that they take
 * effect, then compares the logs and the screen's own state. Time passes only by frames of a
 * sixtieth of a second, so pauses, fades and minimum lengths are counted in frames. The audio
 * engine is shared by the whole process, which is why tests that change its music level set it
 * back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/games/music/AccordionScene.h"
#include "Classes/games/music/DrumScene.h"
#include "Classes/games/music/KeytarScene.h"
#include "Classes/games/music/SongMode.h"
#include "Classes/games/music/TubaScene.h"
#include "Classes/games/music/XylofonScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/CfgReader.h"
#include "Classes/ui/ExplosionParticles.h"
#include "Classes/ui/FountainParticles.h"
#include "Classes/ui/UiBuilder.h"
#include "MusicFixture.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/virtual/VirtualAudioBackend.h"
#include "engine/events/EventDispatcher.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneManager.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture for the instrument screens: it adds opening a screen, finding its nodes by id and
// tapping them to what MusicFixture offers.
class Instruments : public MusicFixture {
protected:
    // Both logs are cleared once the screen is up, so a test sees only the sounds and events it
    // causes itself. Preloads made while opening are dropped as well; a test that needs them has
    // to show the screen without this helper.
    template <class T>
    T* open() {
        show(screen::makeScene<T>());
        audio().clearCallLog();
        platform().reset();
        return screenLayer<T>();
    }
    // gtest's ASSERT macros work only in functions returning void, so an unknown id is recorded as
    // a failure and the null pointer still goes back to the caller.
    engine::Node* node(engine::Node* layer, const std::string& id) {
        engine::Node* found = builderOf(layer)->getNodeById(id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }
    /// Presses and lifts a finger on a node, one frame each.
    void hit(engine::Node* layer, const std::string& id, int finger = 0) {
        // The point is taken once, before the press, so the finger lifts exactly where it landed
        // even if the press moves the node. A hit lasts two frames, about 0.033 s, which makes
        // successive hits quick notes for the row counters.
        const engine::Vec2 at = centreOf(node(layer, id));
        down(finger, at);
        frames(1);
        up(finger, at);
        frames(1);
    }
    /// Plays the first tune of the song button to its end, a wrong key before every note.
    template <class Screen>
    void followTheFirstTune(Screen* screen, const std::string& prefix,
                            engine::Node* (*key)(Screen*, uint32_t)) {
        // Held by reference, so the checks below read the song's state as it changes. A failing
        // ASSERT in this helper ends only the helper, not the test that called it.
        const SongMode& song = screen->getSong();
        ASSERT_EQ(song.getTunes().size(), 3u);
        for (const auto& tune : song.getTunes()) {
            EXPECT_GE(tune.size(), 8u);
            EXPECT_LE(tune.size(), 16u);
        }
        press(screen, "song");
        ASSERT_TRUE(song.isActive());
        const std::vector<uint32_t>& tune = song.getTunes()[song.getTune()];
        for (size_t i = 0; i < tune.size(); ++i) {
            // The expected key is checked before the presses, so a failure shows at which note the
            // song and the tune part ways.
            ASSERT_EQ(song.getNextKey(), tune[i]);
            // The glow lies over the key the tune waits for.
            engine::Node* next = key(screen, tune[i]);
            const engine::Vec2 glow = screen->convertToWorldSpace(song.getGlow()->getPosition());
            EXPECT_NEAR(glow.x, centreOf(next).x, 1.0) << "note " << i;
            EXPECT_TRUE(song.getGlow()->isVisible());
            // A wrong key only plays its note.
            const uint32_t wrong = (tune[i] + 3) % 8;
            // Adding 3 modulo 8 gives a different key that still exists: note 2 gives 5, note 6
            // gives 9 % 8 = 1. The step must still be i afterwards, and only the right key below
            // moves it on.
            hit(screen, prefix + std::to_string(wrong));
            EXPECT_EQ(song.getStep(), i);
            hit(screen, prefix + std::to_string(tune[i]));
        }
        // The last right key ends the song by itself, without another press of the song button.
        EXPECT_FALSE(song.isActive());
        EXPECT_FALSE(song.getGlow()->isVisible());
    }
};

// --- Keytar ----------------------------------------------------------------------------------

TEST_F(Instruments, KeytarCountsTheQuickRowAndStartsSparklesBeyondTheThreshold) {
    // Half a second is 30 frames, far more than the two frames a hit takes, so the three hits
    // below form one row.
    setConfig("keytar/keytar.xml", "RowTime", "0.5");
    setConfig("keytar/keytar.xml", "KeysInRowToParticle", "2");
    auto* keytar = open<KeytarScene>();
    hit(keytar, "key0");  // within RowTime of the screen's start: already a quick note
    EXPECT_EQ(keytar->getRow().keysInRow, 1u);
    hit(keytar, "key1");
    EXPECT_FALSE(keytar->getParticles()->isActive());
    hit(keytar, "key2");  // the third quick note: more than 2
    EXPECT_TRUE(keytar->getParticles()->isActive());
    frames(30);  // a pause of RowTime stops them, and the next note starts a new row
    EXPECT_FALSE(keytar->getParticles()->isActive());
    hit(keytar, "key3");
    // The note after the pause is not a quick one, so the row stands at 0, whereas key0 at the
    // start already counted as 1.
    EXPECT_EQ(keytar->getRow().keysInRow, 0u);
    EXPECT_EQ(playedEffects(), (Lines{"key0.wav", "key1.wav", "key2.wav", "key3.wav"}));
}

TEST_F(Instruments, KeytarFlowerKeyTwoTogglesTheKeyboardAndOnlyTheKeyboardOnShowPlays) {
    auto* keytar = open<KeytarScene>();
    // The first flower key serves as the contrast: it plays its sound but leaves the keyboard as
    // it was, so the change below comes from flowerkey2 alone.
    hit(keytar, "flowerkey0");
    EXPECT_EQ(keytar->getKeyboardMode(), KeytarScene::Normal);
    hit(keytar, "flowerkey2");
    EXPECT_EQ(keytar->getKeyboardMode(), KeytarScene::Colored);
    EXPECT_TRUE(node(keytar, "keycolor")->isVisible());
    EXPECT_FALSE(node(keytar, "keynormal")->isVisible());
    hit(keytar, "keycolor4");  // lies on key4: one note, from the coloured keyboard
    hit(keytar, "flowerkey2");
    EXPECT_EQ(keytar->getKeyboardMode(), KeytarScene::Normal);
    // The toggling key sounds at each press as well. A second key4 entry would mean that the
    // hidden normal keyboard had taken the same touch.
    EXPECT_EQ(playedEffects(),
              (Lines{"flowerkey0.wav", "flowerkey2.wav", "key4.wav", "flowerkey2.wav"}));
}

TEST_F(Instruments, KeytarToggledUnderHeldFingersDoesNotPlayTheirKeysAgain) {
    auto* keytar = open<KeytarScene>();
    down(0, centreOf(node(keytar, "key1")));
    down(1, centreOf(node(keytar, "key5")));
    frames(1);
    // A third finger does the toggling, so fingers 0 and 1 stay down on their keys while the
    // keyboard changes under them.
    hit(keytar, "flowerkey2", 2);
    EXPECT_EQ(keytar->getKeyboardMode(), KeytarScene::Colored);
    frames(3);
    // The coloured keys under the fingers show pressed, silently.
    EXPECT_TRUE(node(keytar, "keycolor1p")->isVisible());
    EXPECT_EQ(playedEffects(), (Lines{"key1.wav", "key5.wav", "flowerkey2.wav"}));
    // A finger that slides on plays again.
    move(0, centreOf(node(keytar, "keycolor2")));
    frames(1);
    EXPECT_EQ(playedEffects(), (Lines{"key1.wav", "key5.wav", "flowerkey2.wav", "key2.wav"}));
}

TEST_F(Instruments, KeytarExitSendsFlowerThenKeyboardCountsAndReturnsToTheParkSelector) {
    auto* keytar = open<KeytarScene>();
    hit(keytar, "flowerkey1");
    hit(keytar, "smallkey3");
    // A chord of three fingers in one frame: three notes.
    for (int i = 0; i < 3; ++i) down(i, centreOf(node(keytar, "key" + std::to_string(i * 2))));
    // All three touches are queued before this one frame, so the notes come out of a single frame
    // in the order of the fingers.
    frames(1);
    EXPECT_EQ(playedEffects(),
              (Lines{"flowerkey1.wav", "smallkey3.wav", "key0.wav", "key2.wav", "key4.wav"}));
    press(keytar, "exit");
    // The counts are sent on leaving, not at each note. The keyboard's 4 is smallkey3 plus the
    // three notes of the chord; the flower key is counted apart.
    EXPECT_EQ(platform().logStartingWith("event"),
              (Lines{"event UserBehaviour click KEYTAR_flowerKey 1",
                     "event UserBehaviour click KEYTAR_keyboard 4"}));
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

TEST_F(Instruments, SparklesFollowTheSmallerFingerAndNeedOne) {
    // With a threshold of 0 a row of one quick note is enough to start the sparkles.
    setConfig("keytar/keytar.xml", "KeysInRowToParticle", "0");
    auto* keytar = open<KeytarScene>();
    hit(keytar, "key0");
    hit(keytar, "key1");
    ExplosionParticles* particles = keytar->getParticles();
    ASSERT_TRUE(particles->isActive());
    // Taken while the particles are active but no finger is down, as the baseline for both
    // comparisons below.
    const size_t idle = particles->getChildrenCount();
    frames(3);
    EXPECT_EQ(particles->getChildrenCount(), idle);  // no finger, no sparkle
    // The larger finger number goes down first, so following finger 2 shows that the number
    // decides and not the order of landing.
    down(5, {900, 600});
    down(2, {100, 100});
    frames(3);
    EXPECT_GT(particles->getChildrenCount(), idle);
    const engine::Vec2 at = particles->convertToWorldSpace(particles->getEmisionPoint());
    EXPECT_NEAR(at.x, 100, 0.5);
    EXPECT_NEAR(at.y, 100, 0.5);
}

TEST_F(Instruments, NotesAreDecodedWhenTheScreenOpensAndAMissingOneOnlyStaysSilent) {
    // The file has to go before the screen opens, because the notes are preloaded during opening.
    // The screen is then shown directly, since open() would clear the preload calls from the log.
    std::filesystem::remove(bundleDir() + "/keytar/snd/key1.wav");
    show(screen::makeScene<KeytarScene>());
    auto* keytar = screenLayer<KeytarScene>();
    std::vector<std::string> preloaded;
    for (const auto& call : audio().getCallLog())
        if (call.kind == engine::AudioCall::Kind::PreloadEffect)
            preloaded.push_back(call.file.substr(call.file.rfind('/') + 1));
    EXPECT_EQ(preloaded.size(), 8u + 5u + 4u);  // keys, small keys, flower keys: each once
    EXPECT_EQ(preloaded.front(), "key0.wav");
    audio().clearCallLog();
    hit(keytar, "key1");
    hit(keytar, "key1");
    hit(keytar, "key2");
    // The removed key1 is listed like the others: the log holds the requests to play, whether or
    // not a file stands behind them. Its presses count too, which makes the keyboard count 3.
    EXPECT_EQ(playedEffects(), (Lines{"key1.wav", "key1.wav", "key2.wav"}));
    EXPECT_EQ(keytar->getKeyboardCount(), 3);
    EXPECT_EQ(settledSceneName(), "KeytarScene");
}

// --- Drum ------------------------------------------------------------------------------------

TEST_F(Instruments, DrumColourFadesInWithTheRowAndOutAfterThePause) {
    setConfig("drum/drum.xml", "KeysInRowToParticle", "4");
    setConfig("drum/drum.xml", "FadeSpeed", "50");
    setConfig("drum/drum.xml", "RowTime", "1.0");
    auto* drum = open<DrumScene>();
    // Each hit touches the plain and the coloured drum: two quick notes per hit (the first
    // one already quick, so soon after the screen opened).
    std::vector<int> targets;
    for (int i = 0; i < 3; ++i) {
        hit(drum, "body3");
        targets.push_back(drum->getTargetOpacity());
    }
    // The target follows 255 * notes / 4, cut to a whole number and held at 255: two notes give
    // 127, four give 255, and six would give 382 but stay at 255.
    EXPECT_EQ(targets, (std::vector<int>{127, 255, 255}));
    EXPECT_EQ(drum->getRow().keysInRow, 6u);
    EXPECT_TRUE(drum->getParticles()->isActive());
    frames(10);  // 50 a frame: 255 reached (250 + 50, cut to 255) and held
    EXPECT_EQ(drum->getCurrentOpacity(), 255);
    // RowTime is 60 frames, and the 10 frames above belong to the pause too. That leaves about ten
    // for the fade, which needs six: 205, 155, 105, 55, 5 and then 0.
    frames(60);  // the pause: the colour fades out, the sparkles stop
    EXPECT_EQ(drum->getTargetOpacity(), 0);
    EXPECT_EQ(drum->getCurrentOpacity(), 0);
    EXPECT_FALSE(drum->getParticles()->isActive());
}

TEST_F(Instruments, DrumTargetsAreExactForEveryRowLength) {
    // The row must not run out between notes, so its time is set far longer than the test lasts.
    setConfig("drum/drum.xml", "RowTime", "5.0");
    auto* drum = open<DrumScene>();
    // One touchDrum per call, as the helpers make it: 63, 127, 191, 255 and 255 after.
    std::vector<int> targets;
    for (int i = 0; i < 6; ++i) {
        drum->touchDrum(nullptr, node(drum, "body0"));
        targets.push_back(drum->getTargetOpacity());
    }
    // Calling touchDrum directly adds one note at a time. A hit through the input queue adds two
    // and would show only the even row lengths.
    EXPECT_EQ(targets, (std::vector<int>{63, 127, 191, 255, 255, 255}));
}

TEST_F(Instruments, DrumOpacitySwingsAroundATargetItsStepMisses) {
    setConfig("drum/drum.xml", "RowTime", "5.0");
    setConfig("drum/drum.xml", "FadeSpeed", "50");
    auto* drum = open<DrumScene>();
    // Two notes set the target to 127, which steps of 50 from 0 cannot land on.
    drum->touchDrum(nullptr, node(drum, "body0"));
    drum->touchDrum(nullptr, node(drum, "body0"));
    ASSERT_EQ(drum->getTargetOpacity(), 127);
    std::vector<int> steps;
    for (int i = 0; i < 6; ++i) {
        frames(1);
        steps.push_back(drum->getCurrentOpacity());
    }
    // Below the target the opacity rises by 50 and above it falls by 50, so it passes 127 at 150
    // and then alternates between 100 and 150. Only the ends of the range, 0 and 255, cut a step
    // short.
    EXPECT_EQ(steps, (std::vector<int>{50, 100, 150, 100, 150, 100}));
    EXPECT_EQ(node(drum, "bodycolor")->getOpacity(), 100);
}

TEST_F(Instruments, DrumCountsDrumsZeroToTwoOnly) {
    auto* drum = open<DrumScene>();
    hit(drum, "body0");
    hit(drum, "body2");
    hit(drum, "body2");
    hit(drum, "body4");
    EXPECT_EQ(playedEffects(), (Lines{"body0.wav", "body2.wav", "body2.wav", "body4.wav"}));
    press(drum, "exit");
    // body4 sounds but enters none of the three counts. A drum that was not hit still sends its
    // event, with 0.
    EXPECT_EQ(platform().logStartingWith("event"),
              (Lines{"event UserBehaviour click DRUM_bigDrumhead 1",
                     "event UserBehaviour click DRUM_drumhead 0",
                     "event UserBehaviour click DRUM_cymbal 2"}));
}

// --- Xylophone -------------------------------------------------------------------------------

TEST(XylofonArea, PointsOnACircleOrAnEdgeOrInTheGapTouchNothing) {
    // The area is filled in by hand, so its geometry is tested without a screen or configuration.
    XylofonScene::XylofonCollisionArea area;
    area.center = {0, 0};
    area.innerRadius = 100;
    area.outerRadius = 200;
    // The sector from 80° to 100°.
    const auto polar = [](float degrees, float r) {
        const float a = degrees * static_cast<float>(M_PI) / 180.f;
        return engine::Vec2{r * std::cos(a), r * std::sin(a)};
    };
    // The edges are given as points, not angles; here both lie on the outer circle.
    area.lowerEdge = polar(80, 200);
    area.upperEdge = polar(100, 200);
    // The bounds are exclusive: a point exactly on either circle or either edge is no contact,
    // while 81° is inside and 79° outside. The last case has a fitting radius but lies on the
    // opposite side of the centre, so a test of the radius alone would wrongly accept it.
    struct Case {
        engine::Vec2 p;
        bool contact;
    } cases[] = {
        {{0, 150}, true},        {{0, 100}, false},        {{0, 200}, false},
        {polar(80, 150), false}, {polar(100, 150), false}, {polar(81, 150), true},
        {polar(79, 150), false}, {{0, 99}, false},         {{0, 201}, false},
        {{0, -150}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(area.isInContact(c.p), c.contact) << c.p.x << "," << c.p.y;
}

TEST_F(Instruments, XylofonBarsAreRingSectorsWithGapsBetweenThem) {
    auto* xylofon = open<XylofonScene>();
    const CfgReader config("xylofon/xylofon.xml", "PARK_MUSIC");
    const auto& areas = xylofon->getCollisionAreas();
    ASSERT_EQ(areas.size(), 8u);
    const auto& centreBar = areas.at(node(xylofon, "key4"));
    // The radius halfway between the two circles keeps the touches below well inside the ring, so
    // that only their angle decides which bar answers.
    const float r = (centreBar.innerRadius + centreBar.outerRadius) / 2;
    const float width = config.getFloat("CollisionAngleWidth");
    const auto at = [&](float angle) {
        return engine::Vec2{centreBar.center.x + r * std::cos(angle),
                            centreBar.center.y + r * std::sin(angle)};
    };
    // Angles grow counter-clockwise from the x axis, so a quarter turn points straight up.
    const float north = static_cast<float>(M_PI) / 2;
    // Straight up is bar 4; one width counter-clockwise is bar 3; on the shared edge, none.
    down(0, at(north));
    frames(1);
    up(0, at(north));
    frames(1);
    down(0, at(north + width));
    frames(1);
    up(0, at(north + width));
    frames(1);
    down(0, at(north + width / 2));
    frames(1);
    up(0, at(north + width / 2));
    frames(1);
    // Three touches give two notes, because half a width from the middle of bar 4 is the edge it
    // shares with bar 3 and belongs to neither.
    EXPECT_EQ(playedEffects(), (Lines{"key4.wav", "key3.wav"}));
    // Inside bar 0's picture but outside the ring: nothing.
    engine::Node* bar0 = node(xylofon, "key0");
    // The middle of bar 0's picture serves twice: as a point that must be in contact, and as the
    // direction in which the second point is placed.
    const engine::Vec2 outer = centreOf(bar0);
    EXPECT_TRUE(xylofon->isInContact(bar0->getParent()->convertToNodeSpace(outer), bar0));
    const engine::Vec2 centre = areas.at(bar0).center;
    // Scales the vector from the ring's centre to the picture's middle down to 0.99 of the inner
    // radius: with an inner radius of 100 the point would lie 99 from the centre, just inside the
    // hole.
    const engine::Vec2 inside =
        centre + (outer - centre) * (centreBar.innerRadius * 0.99f / (outer - centre).length());
    EXPECT_FALSE(xylofon->isInContact(bar0->getParent()->convertToNodeSpace(inside), bar0));
    press(xylofon, "exit");
    EXPECT_EQ(platform().logStartingWith("event"),
              (Lines{"event UserBehaviour click XYLOFON_keys 2"}));
}

// --- Tuba ------------------------------------------------------------------------------------

TEST_F(Instruments, TubaHoldsTwoLoopingNotesWithFourBarsAndKeepsPulsingWithOne) {
    auto* tuba = open<TubaScene>();
    down(0, centreOf(node(tuba, "key0")));
    down(1, centreOf(node(tuba, "key2")));
    frames(1);
    // One bit per key: keys 0 and 2 give binary 101.
    EXPECT_EQ(tuba->getSoundingKeys().to_ulong(), 0b101u);
    for (const char* bar : {"bar0", "bar4", "bar2", "bar6"})
        EXPECT_TRUE(node(tuba, bar)->isVisible()) << bar;
    EXPECT_FALSE(node(tuba, "bar1")->isVisible());
    // A held key is shown by swapping two nodes: the plain picture hides and its pressed twin
    // appears.
    EXPECT_FALSE(node(tuba, "key0")->isVisible());
    EXPECT_TRUE(node(tuba, "key0p")->isVisible());
    // The sparkles stream from the bell, not from the fingers.
    ExplosionParticles* sparkles = tuba->getParticles();
    EXPECT_FALSE(sparkles->getFollowTouch());
    const engine::Vec2 from = sparkles->convertToWorldSpace(sparkles->getEmisionPoint());
    engine::Node* horn = node(tuba, "horn");
    const engine::Vec2 bell = horn->getParent()->convertToWorldSpace(horn->getPosition());
    EXPECT_NEAR(from.x, bell.x, 0.5);
    EXPECT_NEAR(from.y, bell.y, 0.5);
    // The ids are kept now so that the same two sounds can be asked about after their keys are
    // lifted.
    const unsigned first = tuba->getEffectId(0), second = tuba->getEffectId(2);
    EXPECT_TRUE(audio().isEffectPlaying(first));
    EXPECT_TRUE(audio().isEffectPlaying(second));
    EXPECT_EQ(playedEffects(), (Lines{"key0.mp3", "key2.mp3"}));
    frames(120);  // loops: still sounding after two seconds
    EXPECT_TRUE(audio().isEffectPlaying(first));

    // Key 0 has sounded for two seconds, past its minimum length, so a single frame after the lift
    // is enough to stop it.
    up(0, centreOf(node(tuba, "key0")));
    frames(1);
    EXPECT_FALSE(audio().isEffectPlaying(first));
    EXPECT_TRUE(audio().isEffectPlaying(second));
    EXPECT_FALSE(node(tuba, "bar0")->isVisible());
    EXPECT_TRUE(node(tuba, "bar2")->isVisible());
    frames(40);  // the next pulse starts the sparkles again, and the bell keeps pulsing
    EXPECT_TRUE(tuba->getParticles()->isActive());
    EXPECT_GT(node(tuba, "horn")->getNumberOfRunningActions(), 0u);

    // With no key held no new pulse starts; a second lets the last one end, and the horn must come
    // back to its exact original scale.
    up(1, centreOf(node(tuba, "key2")));
    frames(60);
    EXPECT_EQ(node(tuba, "horn")->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(node(tuba, "horn")->getScale(), 1.f);
    press(tuba, "exit");
    // There is one event per key, and keys never pressed report 0. A note held for seconds counts
    // once.
    EXPECT_EQ(
        platform().logStartingWith("event"),
        (Lines{"event UserBehaviour click TUBA_Key_0 1", "event UserBehaviour click TUBA_Key_1 0",
               "event UserBehaviour click TUBA_Key_2 1",
               "event UserBehaviour click TUBA_Key_3 0"}));
}

TEST_F(Instruments, TubaNotesStopWhenTheBackKeyLeavesWhileTheyAreHeld) {
    auto* tuba = open<TubaScene>();
    down(0, centreOf(node(tuba, "key1")));
    frames(1);
    const unsigned note = tuba->getEffectId(1);
    ASSERT_TRUE(audio().isEffectPlaying(note));
    // The finger is never lifted, so it is leaving the screen that has to stop the looping note.
    // The check comes two frames later, before the wait for the next scene.
    backKey();
    frames(2);
    EXPECT_FALSE(audio().isEffectPlaying(note));
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
}

TEST_F(Instruments, TubaTapSoundsItsMinimumLengthThenStops) {
    auto* tuba = open<TubaScene>();
    hit(tuba, "key0");
    const unsigned note = tuba->getEffectId(0);
    EXPECT_TRUE(audio().isEffectPlaying(note));    // lifted after a frame, still sounding
    EXPECT_TRUE(node(tuba, "key0")->isVisible());  // but shown released at once
    // The conversion to int cuts off a part of a frame and the added one makes up for it: a length
    // of 7.5 frames would become 7 + 1 = 8.
    frames(int(TubaScene::MIN_NOTE_SECONDS * 60) + 1);
    EXPECT_FALSE(audio().isEffectPlaying(note));
}

TEST_F(Instruments, TubaKeysHeldThroughTheBackgroundSoundAgain) {
    auto* tuba = open<TubaScene>();
    down(0, centreOf(node(tuba, "key2")));
    frames(1);
    const unsigned before = tuba->getEffectId(2);
    audio().stopAllEffects();  // what the app does in the background
    // The event is dispatched directly and handled within the call, so the new effect id can be
    // read without running a frame.
    engine::SceneManager::getInstance().getEventDispatcher()->dispatchCustomEvent(
        "event_come_to_foreground");
    const unsigned after = tuba->getEffectId(2);
    // The stopped sound is not resumed; a new one starts under its own id, and that is the one the
    // lift must end.
    EXPECT_NE(after, before);
    EXPECT_TRUE(audio().isEffectPlaying(after));
    up(0, centreOf(node(tuba, "key2")));
    // The note began anew just before the lift, so it is given time to sound its minimum length,
    // unlike a long-held note, which stops within a frame.
    frames(12);
    EXPECT_FALSE(audio().isEffectPlaying(after));
}

// --- Every note is seen; songs to follow ------------------------------------------------------

TEST_F(Instruments, EveryNoteThrowsABurstFromTheFingerThatFadesAway) {
    auto* drum = open<DrumScene>();
    const size_t before = drum->getChildrenCount();
    // auto makes a copy, so this list keeps the children from before the touch and the new ones
    // can be told apart from it.
    const auto old = drum->getChildren();
    const engine::Vec2 at = centreOf(node(drum, "body1"));
    down(0, at);
    frames(10);
    // The drum lights up, and a ripple and a flying note start from the finger.
    ASSERT_EQ(drum->getChildrenCount(), before + 3);
    // Starts far below any position on the screen, so the first new child replaces it.
    float highest = -1e9f;
    for (engine::Node* child : drum->getChildren()) {
        if (std::find(old.begin(), old.end(), child) != old.end()) continue;
        const engine::Vec2 p = drum->convertToWorldSpace(child->getPosition());
        EXPECT_NEAR(p.x, at.x, 160);
        highest = std::max(highest, p.y);
    }
    EXPECT_GT(highest, at.y + 20);  // the note flies up
    up(0, at);
    // Comparing with the first count shows that the burst's nodes are removed from the layer and
    // not just made invisible; otherwise each note would leave some behind.
    frames(60);
    EXPECT_EQ(drum->getChildrenCount(), before);
}

TEST_F(Instruments, KeytarSongGlowsTheNextKeyWaitsForItAndEndsAfterTheLastNote) {
    auto* keytar = open<KeytarScene>();
    // The screen type is written out because a lambda cannot be used to deduce a function
    // pointer's parameter types. The lambda must capture nothing, or it would not convert to that
    // pointer.
    followTheFirstTune<KeytarScene>(keytar, "key", [](KeytarScene* k, uint32_t i) {
        return builderOf(k)->getNodeById("key" + std::to_string(i));
    });
    // The next press starts the next tune; pressing again ends it.
    press(keytar, "song");
    EXPECT_EQ(keytar->getSong().getTune(), 1u);
    press(keytar, "song");
    EXPECT_FALSE(keytar->getSong().isActive());
}

TEST_F(Instruments, XylophoneSongGlowsTheNextBarWaitsForItAndEndsAfterTheLastNote) {
    auto* xylofon = open<XylofonScene>();
    // The helper taps the middle of each bar's picture, so this also needs that point to lie
    // within the bar's own ring sector.
    followTheFirstTune<XylofonScene>(xylofon, "key", [](XylofonScene* x, uint32_t i) {
        return builderOf(x)->getNodeById("key" + std::to_string(i));
    });
}

// --- Accordion -------------------------------------------------------------------------------

class AccordionTest : public Instruments {
protected:
    /// Drags finger 0 on the wheel to the right at `pointsPerSecond` for `count` frames.
    void pump(AccordionScene* accordion, float pointsPerSecond, int count) {
        // The finger is still down when this returns. Tests rely on that when they hold the wheel
        // still by running frames, or move finger 0 on without pressing again.
        engine::Vec2 at = centreOf(node(accordion, "wheel"));
        down(0, at);
        frames(1);
        for (int i = 0; i < count; ++i) {
            // The speed is spread over the frames: 300 points per second is 5 points a frame.
            at.x += pointsPerSecond / 60.f;
            move(0, at);
            frames(1);
        }
    }
};

TEST_F(AccordionTest, TheFirstFrameOfAFingerMovesNothing) {
    auto* accordion = open<AccordionScene>();
    engine::Node* wheel = node(accordion, "wheel");
    const float start = wheel->getPositionX();
    // The finger lands 30 points right of the wheel's middle, so a wheel that jumped to the finger
    // would be noticed.
    down(0, centreOf(wheel) + engine::Vec2(30, 0));
    frames(1);
    EXPECT_FLOAT_EQ(wheel->getPositionX(), start);
    move(0, centreOf(wheel) + engine::Vec2(40, 0));
    frames(1);
    // Only the finger's own travel counts, from 30 to 40, so the wheel moves by 10 and keeps its
    // distance from the finger.
    EXPECT_NEAR(wheel->getPositionX(), start + 10, 0.01);
}

TEST_F(AccordionTest, AMeanOf500WithFactor1000IsHalfVolumeAndSlowingDownPauses) {
    setConfig("accordion/accordion.xml", "MusicVolumeSpeedFactor", "1000");
    setConfig("accordion/accordion.xml", "MinTimeToPlayMusic", "100");
    auto* accordion = open<AccordionScene>();
    EXPECT_TRUE(audio().isBackgroundMusicPaused());
    // 500 points per second: a shift of 500/60 each frame (the quotient by the frame time is
    // cut to a whole number). Twenty frames fill the mean.
    pump(accordion, 500.f, 21);
    // Each frame shifts 500 / 60 = 8.33 points, and the speed worked out from it may be cut to 499
    // through rounding, hence the tolerance. Divided by the factor of 1000 that gives a volume of
    // 0.499 to 0.5, within the 0.002 allowed below.
    EXPECT_NEAR(accordion->getAverageSpeed(), 500, 1.5);
    EXPECT_NEAR(audio().getBackgroundMusicVolume(), 0.5, 0.002);
    EXPECT_TRUE(accordion->isMusicPlaying());
    EXPECT_FALSE(audio().isBackgroundMusicPaused());
    EXPECT_TRUE(accordion->getFountain()->isActive());
    EXPECT_TRUE(accordion->isTrumpetAnimating());
    // Holding still: the mean falls under the threshold within 20 frames and the tune pauses.
    frames(20);
    // Each still frame replaces one moving frame of the twenty in the mean: after 16 it is about
    // 100, after 17 about 75 and under the threshold, after 20 it is 0.
    EXPECT_NEAR(accordion->getAverageSpeed(), 0, 0.01);
    EXPECT_FALSE(accordion->isMusicPlaying());
    EXPECT_TRUE(audio().isBackgroundMusicPaused());
    EXPECT_FALSE(accordion->getFountain()->isActive());
    press(accordion, "exit");
    frames(1);
    // Leaving restores the full volume, so the wheel's last value does not carry over to the next
    // screen's music.
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 1.f);
    // The tune started once, however many frames the wheel was moved. The trumpet was never
    // touched, and its two events are sent with 0.
    EXPECT_EQ(platform().logStartingWith("event"),
              (Lines{"event UserBehaviour click ACCORDION_trumpet_over 0",
                     "event UserBehaviour click ACCORDION_trumpet_down 0",
                     "event UserBehaviour click ACCORDION_music_starts 1"}));
}

TEST_F(AccordionTest, LeftByTheBackKeyTheNextScreensMusicIsAtTheParentsLevel) {
    // This level is separate from the volume that the wheel sets, and the two are multiplied for
    // the backend.
    engine::AudioEngine::getInstance().setMusicLevel(0.8f);
    auto* accordion = open<AccordionScene>();
    pump(accordion, 300.f, 21);
    // Thirty frames are more than the twenty that make up the mean speed, so no movement is left
    // in it.
    frames(30);  // the wheel held still: its volume falls to 0
    ASSERT_LT(audio().getBackgroundMusicVolume(), 0.05f);
    backKey();
    settle();
    EXPECT_EQ(settledSceneName(), "ParkSelectorScene");
    // What the backend plays at: the park selector's own full volume times the parents' level.
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.8f);
    // The engine answers the volume without the parents' level, so it reads 1 here while the
    // backend has 1 * 0.8 = 0.8.
    EXPECT_FLOAT_EQ(engine::AudioEngine::getInstance().getBackgroundMusicVolume(), 1.f);
    engine::AudioEngine::getInstance().setMusicLevel(1.f);
}

TEST_F(AccordionTest, TheWheelNeverPlaysAboveTheParentsLevel) {
    setConfig("accordion/accordion.xml", "MusicVolumeSpeedFactor", "100");
    engine::AudioEngine::getInstance().setMusicLevel(0.5f);
    auto* accordion = open<AccordionScene>();
    pump(accordion, 3000.f, 10);
    // 3000 / 100 would be a volume of 30; it is held at 1 and then multiplied by the level, which
    // leaves 0.5.
    EXPECT_FLOAT_EQ(audio().getBackgroundMusicVolume(), 0.5f);
    engine::AudioEngine::getInstance().setMusicLevel(1.f);
}

TEST_F(AccordionTest, TheWheelStaysWithinItsLimits) {
    auto* accordion = open<AccordionScene>();
    engine::Node* wheel = node(accordion, "wheel");
    // The wheel starts at its left limit, so its first position is also the smallest one allowed.
    const float minX = wheel->getPositionX();
    const float maxX = node(accordion, "wheelLimit")->getPositionX();
    // Thirty moves of 100 points carry the finger 3000 points to the right, well past the limit
    // where the wheel stops.
    pump(accordion, 6000.f, 30);
    EXPECT_FLOAT_EQ(wheel->getPositionX(), maxX);
    // The accordion's picture is squeezed along with the wheel, down to a third of its width at
    // the right limit.
    EXPECT_NEAR(node(accordion, "accordion")->getScaleX(), 1.f / 3.f, 1e-4);
    engine::Vec2 at = centreOf(wheel);
    // The finger is sent 2000 points left of where the wheel stopped, in one move, so the left
    // limit has to hold against a single large jump as well.
    move(0, at - engine::Vec2(2000, 0));
    frames(2);
    EXPECT_FLOAT_EQ(wheel->getPositionX(), minX);
    EXPECT_EQ(platform().logStartingWith("design ScreenFlow"), Lines{});
}

}  // namespace
