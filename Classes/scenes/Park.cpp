/*
 * Keeps a carousel picture together with the buttons that unfold from it and fold back.
 * setupGameButtons stores each button's laid-out position in a heap cell, points the button's user
 * data at that cell and folds the button away; gameButtonsShow reads the position back through
 * homeOf as the target of its move. Until setupGameButtons has run, showing and hiding have
 * nothing to move.
 */
#include "Classes/scenes/Park.h"

#include <cstdlib>

#include "Classes/scenes/Screen.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Node.h"

namespace {
constexpr float FOLD_TIME = 0.2f;
constexpr float FOLDED_SCALE = 0.1f;
// Stands in for a park picture that cannot be loaded, at a park picture's size.
constexpr const char* DEFAULT_THUMB = "worlds/park_default.png";
}  // namespace

Park* Park::create(const std::string& thumbFile, const std::string& parkId) {
    return engine::create<Park>(thumbFile, parkId);
}

bool Park::init(const std::string& thumb, const std::string& id) {
    thumbFile = thumb;
    parkId = id;
    view = screen::createSprite(thumbFile, DEFAULT_THUMB, &pictureLoaded);
    return true;
}

Park::~Park() { releaseButtons(); }

// Valid only between setupGameButtons and releaseButtons, which nulls the pointer read here.
engine::Vec2 Park::homeOf(const engine::Node* button) {
    return *static_cast<const engine::Vec2*>(button->getUserData());
}

// Unlinks the buttons before their cells in homes are freed, so none keeps a pointer into them.
// Stopping the actions also ends the wobble, which otherwise renews itself.
void Park::releaseButtons() {
    for (const auto& button : gameButtons) {
        button->stopAllActions();
        button->setUserData(nullptr);
    }
    gameButtons.clear();
    homes.clear();
}

void Park::setupGameButtons(engine::Node* group) {
    // Needs the old list, so it comes before releaseButtons empties it.
    for (const auto& button : gameButtons) button->removeFromParent();
    releaseButtons();
    if (!group) return;
    for (engine::Node* button : group->getChildren()) {
        gameButtons.emplace_back(button);
        // A separate allocation per position keeps the address given to setUserData valid when the
        // vector grows.
        homes.push_back(std::make_unique<engine::Vec2>(button->getPosition()));
        button->setUserData(homes.back().get());
        button->setPosition(0.0f, 0.0f);
        button->setScale(FOLDED_SCALE);
        button->setVisible(false);
    }
}

void Park::gameButtonsShow() {
    if (!gameButtons.empty()) screen::playEffect("home/menu_planetas.wav");
    for (const auto& ref : gameButtons) {
        engine::Node* button = ref.get();
        // Ends a fold or wobble still under way, so it cannot work against the new move and scale.
        button->stopAllActions();
        button->runAction(
            engine::EaseOut::create(engine::MoveTo::create(FOLD_TIME, homeOf(button)), 1.0f));
        button->runAction(engine::Sequence::create(
            {engine::Show::create(),
             engine::EaseOut::create(engine::ScaleTo::create(FOLD_TIME, 1.0f), 1.0f),
             engine::CallFunc::create([button] { animateIdle(button); })}));
    }
}

void Park::gameButtonsHide() {
    for (const auto& ref : gameButtons) {
        engine::Node* button = ref.get();
        button->runAction(engine::EaseOut::create(
            engine::MoveTo::create(FOLD_TIME, engine::Vec2(0.0f, 0.0f)), 1.0f));
        // Runs beside the move above. The last step stops the wobble started by gameButtonsShow,
        // which has no end of its own.
        button->runAction(engine::Sequence::create(
            {engine::EaseIn::create(engine::ScaleTo::create(FOLD_TIME, FOLDED_SCALE), 1.0f),
             engine::Hide::create(),
             engine::CallFunc::create([button] { button->stopAllActions(); })}));
    }
}

void Park::animateIdle(engine::Node* button) {
    // The remainder is 0 to 7999, so a draw of 3500 waits 3.5 + 2.0 = 5.5 s.
    const double wait = static_cast<double>(lrand48() % 8000) / 1000.0 + 2.0;
    // The turns 5, -10 and 5 add up to zero, so the button ends each round at the angle it began
    // with.
    button->runAction(engine::Sequence::create(
        {engine::DelayTime::create(static_cast<float>(wait)), engine::RotateBy::create(0.1f, 5.0f),
         engine::RotateBy::create(0.2f, -10.0f), engine::RotateBy::create(0.1f, 5.0f),
         engine::CallFunc::create([button] { animateIdle(button); })}));
}
