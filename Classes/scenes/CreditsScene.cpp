/*
 * Shows the credits layout and keeps its picture rolling through a sequence whose last step calls
 * the method that started it, so the roll repeats without a frame update. The laid-out position
 * must be stored before the first roll, because every round starts from it.
 */
#include "Classes/scenes/CreditsScene.h"

#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"

bool CreditsScene::init() {
    if (!Layer::init()) return false;
    screen::track("Credits");
    TrelTransition::setupBackButton<ForParentsScene>(this);

    builder = UiBuilder::create("credits/credits.xml", "");
    builder->addCallback("parentsCallback", [](const std::string&) {
        TrelTransition::changeScene<ForParentsScene>();
    });
    creditsSprite = builder->getNodeById("creditsSprite");
    startPosition = creditsSprite->getPosition();
    addChild(builder);
    resetSpriteAnim();
    return true;
}

void CreditsScene::resetSpriteAnim() {
    creditsSprite->setPosition(startPosition);
    // The picture's height plus the screen's: 3000 units on a 1000-unit screen rise 4000 in 20
    // seconds, 200 a second.
    const float rise = creditsSprite->getContentSize().height +
                       engine::SceneManager::getInstance().getVisibleSize().height;
    creditsSprite->runAction(engine::Sequence::create(
        {engine::MoveTo::create(scrollTime, startPosition + engine::Vec2(0.0f, rise)),
         engine::CallFunc::create([this] { resetSpriteAnim(); })}));
}
