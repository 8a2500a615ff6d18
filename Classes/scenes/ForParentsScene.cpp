/*
 * Builds the grown-ups page from its layout, ties its buttons to other screens and web pages, and
 * scrolls the node "draggable" up and down. Finger moves and the per-frame update both go through
 * moveContentBy, which keeps the page inside its limits and retires the scroll hint at the first
 * real movement. While a finger moves, the touch listener shifts the page and keeps the last step
 * as the velocity; once it lifts, update goes on applying that velocity, smaller each frame. init
 * has to find the content and its limits before the listener and update start, because both use
 * them.
 */
#include "Classes/scenes/ForParentsScene.h"

#include <algorithm>

#include "Classes/scenes/CreditsScene.h"
#include "Classes/scenes/HomeScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/SettingsScene.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/Config.h"
#include "Classes/system/System.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "engine/render/Label.h"

namespace {
/// Configuration text of the product's website; the privacy page lies below it.
constexpr const char* WEBSITE_KEY = "TrelWebsiteUrl";
// Factor per frame, not per second. A last step of 20 units glides on by 17, 14.45, 12.28 and so
// on, about 113 units in total.
constexpr float GLIDE_DECAY = 0.85f;
constexpr float HINT_BOUNCE = 14.0f;       // design units
constexpr float HINT_BOUNCE_TIME = 0.45f;  // seconds per half bounce
constexpr float HINT_FADE_TIME = 0.3f;     // seconds
}  // namespace

bool ForParentsScene::init() {
    if (!Layer::init()) return false;
    screen::track("ForParents");
    TrelTransition::setupBackButton<HomeScene>(this);

    builder = UiBuilder::create("for_parents/parents.xml", "");
    builder->addCallback("homeCallback",
                         [](const std::string&) { TrelTransition::changeScene<HomeScene>(); });
    builder->addCallback("trelPageCallback", [](const std::string&) {
        System::getInstance()->openURL(Config::getString(WEBSITE_KEY));
    });
    builder->addCallback("policyPageCallback", [](const std::string&) {
        System::getInstance()->openURL(Config::getString(WEBSITE_KEY) +
                                       "/es/politica-de-privacidad");
    });
    builder->addCallback("creditsCallback",
                         [](const std::string&) { TrelTransition::changeScene<CreditsScene>(); });
    builder->addCallback("settingsCallback",
                         [](const std::string&) { TrelTransition::changeScene<SettingsScene>(); });
    // The cast gives null for a missing node as well as for one of another type, so a layout
    // without a version label simply shows none.
    if (auto* version = dynamic_cast<engine::Label*>(builder->getNodeById("version")))
        version->setString(std::string("Trel ") + TREL_VERSION);
    content = builder->getNodeById("draggable");
    // The limits are taken from the laid-out position, so they have to be read before anything
    // moves the page. A page 1500 units high on a screen 768 units high may rise 732 units above
    // where the layout put it.
    minY = content->getPositionY();
    maxY = content->getPositionY() + content->getBoundingBox().size.height -
           engine::SceneManager::getInstance().getVisibleSize().height;
    addChild(builder);
    showScrollHint(builder->getNodeById("scrollHint"));

    initTouches();
    scheduleUpdate();
    return true;
}

void ForParentsScene::initTouches() {
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        touching = true;
        const engine::Vec2 point = convertTouchToNodeSpace(touch);
        if (!getBoundingBox().containsPoint(point)) return false;
        // Drops what is left of an earlier glide, so that a touch without any movement stops the
        // page where it is.
        velocity = engine::Vec2();
        lastTouch = point;
        return true;
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) {
        const engine::Vec2 point = convertTouchToNodeSpace(touch);
        // The step since the previous touch event doubles as the glide's starting speed: after a
        // last step of 10 units the first frame following the release moves the page by 8.5.
        velocity = point - lastTouch;
        lastTouch = point;
        moveContentBy(velocity);
    };
    listener->onTouchEnded = [this](engine::Touch*, engine::Event*) { touching = false; };
    listener->onTouchCancelled = listener->onTouchEnded;  // the mouse wheel's drag
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void ForParentsScene::showScrollHint(engine::Node* hint) {
    scrollHint = hint;
    if (!scrollHint) return;
    // Both halves cover the same distance in opposite directions, so the arrow returns to its
    // place every 0.9 s and does not drift, however long it bounces.
    scrollHint->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::EaseInOut::create(engine::MoveBy::create(HINT_BOUNCE_TIME, {0.0f, -HINT_BOUNCE}),
                                   2.0f),
         engine::EaseInOut::create(engine::MoveBy::create(HINT_BOUNCE_TIME, {0.0f, HINT_BOUNCE}),
                                   2.0f)})));
}

void ForParentsScene::moveContentBy(const engine::Vec2& delta) {
    float y = content->getPositionY() + delta.y;
    y = std::max(y, minY);
    y = std::min(y, maxY);
    // Compared after clamping, so a sideways drag, or a pull against a limit the page already
    // rests on, leaves the hint bouncing.
    if (y != content->getPositionY() && scrollHint) {
        // The grown-up found out that the page scrolls: the hint has done its work.
        scrollHint->stopAllActions();
        scrollHint->runAction(engine::Sequence::create(
            {engine::FadeOut::create(HINT_FADE_TIME), engine::Hide::create()}));
        // Forgetting the node makes the fade start once; later movements find null and skip this
        // block.
        scrollHint = nullptr;
    }
    content->setPositionY(y);
}

void ForParentsScene::update(float) {
    // Under a finger the touch listener moves the page itself; gliding here as well would add each
    // step a second time.
    if (touching) return;
    velocity.y *= GLIDE_DECAY;
    moveContentBy(velocity);
}
