/*
 * Keeps a caller's map of pressed fingers current through two handlers, one writing entries and
 * one erasing them. Both hold the map by reference but carry their own copy of `changed`.
 */
#include "Classes/ui/FingerTracking.h"

#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/scene/Node.h"

void trackFingers(engine::Node* node, std::map<int, engine::Vec2>& touches,
                  std::function<void()> changed) {
    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    const auto record = [&touches, changed](const std::vector<engine::Touch*>& all,
                                            engine::Event*) {
        // A finger already in the map has its location overwritten, so each id has one entry.
        for (engine::Touch* touch : all) touches[touch->getId()] = touch->getLocation();
        if (changed) changed();
    };
    const auto forget = [&touches, changed](const std::vector<engine::Touch*>& all,
                                            engine::Event*) {
        for (engine::Touch* touch : all) touches.erase(touch->getId());
        // Runs once per event, after the whole batch is erased.
        if (changed) changed();
    };
    listener->onTouchesBegan = record;
    listener->onTouchesMoved = record;
    listener->onTouchesEnded = forget;
    listener->onTouchesCancelled = forget;
    node->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
}
