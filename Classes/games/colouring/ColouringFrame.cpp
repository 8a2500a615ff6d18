/*
 * Runs the paint can palette, the template pages, the screenshot sequence and the usage counters
 * around a colouring picture. Setup has an order: requireNodes guards the later node lookups,
 * detachCanPictures holds the pictures that setupDragList copies, and countTemplates comes before
 * cycleTemplate, which divides by its count. The palette's speed is shared state: finger moves set
 * it through updateTouchX, and paletteMotion carries it on frame by frame. A tap ends in
 * changeColorCallback, whose colour name then keys the counters. sendCounts reports those counters
 * on the way out.
 */
#include "Classes/games/colouring/ColouringFrame.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Classes/games/GamePrelude.h"
#include "Classes/scenes/Screen.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/System.h"
#include "Classes/ui/RingHorizontalDragListItem.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

const std::string TEMPLATE = "template";
const std::string PAINT_CAN = "paintCan";
const std::string CATEGORY = "UserBehaviour";
constexpr float WIGGLE_DEGREES = 8.0f;
constexpr float WIGGLE_SECONDS = 0.2f;

engine::Texture2D* textureOf(engine::Node* node) {
    auto* sprite = dynamic_cast<engine::Sprite*>(node);
    return sprite ? sprite->getTexture() : nullptr;
}

// A null texture still gives a sprite, an empty one, so every can gets its heart and shadow and
// later code can use both without null checks.
engine::Sprite* spriteWith(engine::Texture2D* texture) {
    return texture ? engine::Sprite::createWithTexture(texture) : engine::Sprite::create();
}

}  // namespace

// Only stores references and the width, cut to whole points; no layout node is read until the
// setup methods run.
ColouringFrame::ColouringFrame(engine::Layer* screen_, const GamePrelude& prelude_,
                               std::string labelPrefix_)
    : screen(screen_),
      prelude(prelude_),
      builder(prelude_.getBuilder()),
      config(prelude_.getConfig()),
      bundleDir(prelude_.getBundleDir()),
      labelPrefix(std::move(labelPrefix_)),
      visibleWidth(
          static_cast<unsigned>(engine::SceneManager::getInstance().getVisibleSize().width)) {}

ColouringFrame::~ColouringFrame() {
    // The cans' user data points at the PaintCans released here.
    for (const auto& paintCan : paintCans) paintCan->can->setUserData(nullptr);
}

engine::Node* ColouringFrame::node(const std::string& id) const {
    return builder->getNodeById(id);
}

void ColouringFrame::requireNodes(const std::vector<std::string>& ids,
                                  const std::string& file) const {
    std::vector<std::string> all = ids;
    // These two are required whatever the caller lists: cycleTemplate takes a remainder by the
    // template count, and the palette code reads the first paint can without checking that there
    // is one.
    all.push_back(TEMPLATE + "0");
    all.push_back(PAINT_CAN + "0");
    for (const std::string& id : all)
        if (!node(id)) throw std::runtime_error("Layout node " + id + " missing in " + file);
}

void ColouringFrame::detachCanPictures() {
    // The members must take hold of both nodes before removeFromParent, since the tree may have
    // the last other reference to them.
    shadowPicture = node("paintCanShadow");
    heartPicture = node("paintCanHeart");
    shadowPicture->removeFromParent();
    heartPicture->removeFromParent();
}

void ColouringFrame::countTemplates() {
    templateCount = 0;
    // Counting stops at the first missing number: template0, template1 and template3 count as two.
    // The zero entries make templates that were never captured appear in the tracking events too.
    while (node(TEMPLATE + std::to_string(templateCount))) {
        templateScreenshots[static_cast<uint32_t>(templateCount)] = 0;
        ++templateCount;
    }
}

void ColouringFrame::cycleTemplate(const std::string& argument) {
    // Hiding comes before showing because with a single template both names mean the same node,
    // which must end up visible.
    if (engine::Node* shown = node(TEMPLATE + std::to_string(currentTemplate)))
        shown->setVisible(false);
    const int delta = argument == "next" ? 1 : -1;
    // Adding the count keeps the remainder from going negative: with 4 templates, stepping back
    // from 0 gives (0 - 1 + 4) % 4 = 3, and stepping on from 3 gives 8 % 4 = 0.
    currentTemplate = (currentTemplate + delta + templateCount) % templateCount;
    if (engine::Node* next = node(TEMPLATE + std::to_string(currentTemplate)))
        next->setVisible(true);
    // An empty argument has already stepped back by one at this point; it only skips the count and
    // the sound.
    if (argument.empty()) return;
    ++templateChanges;
    screen::playEffect(bundleFile("/painting/snd/hoja.wav"));
}

void ColouringFrame::setupDragList() {
    dragList = DragList::create();
    dragList->setInfiniteLooping(false);
    engine::Texture2D* shadowTexture = textureOf(shadowPicture.get());
    engine::Texture2D* heartTexture = textureOf(heartPicture.get());
    // Cans are numbered without gaps from 0, and the first missing number ends the palette. The
    // same number picks the can's colour entry.
    for (int i = 0;; ++i) {
        const std::string name = PAINT_CAN + std::to_string(i);
        engine::Node* can = node(name);
        if (!can) break;
        engine::Sprite* heart = spriteWith(heartTexture);
        const engine::Size box = can->getBoundingBox().size;
        heart->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        heart->setPosition(box.width * 0.5f, box.height / 2.5f);
        can->addChild(heart);
        engine::Sprite* shadow = spriteWith(shadowTexture);
        // The shadow is a sibling of the can, not a child, so it doesn't turn with the wiggle; the
        // order of -1 draws it behind.
        can->getParent()->addChild(shadow, -1);
        paintCans.emplace_back(engine::create<PaintCan>(can, shadow, name));
        loadPaletteColor(name, i);
    }
    shadowPicture.reset();
    heartPicture.reset();
    populateDragList(dragList.get(), node("dragList"));
}

void ColouringFrame::populateDragList(DragList* list, engine::Node* row) {
    const float pageWidth = node("pageTurn")->getBoundingBox().size.width;
    const float room = static_cast<float>(visibleWidth) - pageWidth;
    const float canWidth = paintCans.front()->can->getBoundingBox().size.width;
    // Worked example: a width of 1000 and a pageTurn 100 wide leave a room of 900. Cans 120 wide
    // fit floor(7.5) = 7 times, less one gives 6 slots, so the spacing is 150 and snapX is 75 -
    // 450 - 50 = -425, measured from the middle of the screen.
    const float slots = std::floor(room / canWidth) - 1.0f;
    spacing = room / slots;
    snapX = spacing * 0.5f - room * 0.5f - pageWidth * 0.5f;
    // Half the ring's length: 12 cans at a spacing of 150 make a ring of 1800, so 900 here.
    // paletteMotion computes the full length from the same two values.
    const float halfRange = static_cast<float>(paintCans.size()) * spacing * 0.5f;
    float x = 1.0f;
    for (const auto& paintCan : paintCans) {
        engine::Node* can = paintCan->can;
        can->setPosition(x, 0.0f);
        x += spacing;
        // Lets the opacity set on the can in updateShadows reach its heart as well.
        can->setCascadeOpacityEnabled(true);
        can->setUserData(paintCan.get());
        can->setPositionY(row->getPositionY());
        list->addItem(RingHorizontalDragListItem::create(can, engine::Vec2(0.0f, 0.0f), halfRange));
        // Read from the can after its y was set to the row's, so the shadow lies 30 points below
        // the final position.
        paintCan->shadow->setPosition(can->getPosition() - engine::Vec2(0.0f, 30.0f));
    }
}

void ColouringFrame::loadPaletteColor(const std::string& name, int index) {
    const std::string text = config.getString("color_" + std::to_string(index));
    // Read as hexadecimal: "FF8000" gives red 255, green 128, blue 0. Text without leading hex
    // digits makes stoul throw std::invalid_argument.
    const unsigned long v = std::stoul(text, nullptr, 16);
    colors[name] =
        engine::Color4B{static_cast<uint8_t>((v >> 16) & 255), static_cast<uint8_t>((v >> 8) & 255),
                        static_cast<uint8_t>(v & 255), 255};
    // Zero entries make sendCounts report cans that were never used or clicked.
    colorUses[name] = 0;
    colorClicks[name] = 0;
}

void ColouringFrame::changeColorCallback(const std::string& name) {
    const auto paint = colors.find(name);
    if (paint == colors.end()) return;  // not a paint can: nothing to select
    screen::playEffect(bundleFile("/painting/snd/colores.wav"));
    currentColor = paint->second;
    currentColorName = name;
    ++colorClicks[name];
    for (int i = 0;; ++i) {
        const std::string id = PAINT_CAN + std::to_string(i);
        engine::Node* can = node(id);
        if (!can) break;
        if (id == name) {
            auto* wiggle = engine::Sequence::create(
                {engine::EaseInOut::create(engine::RotateTo::create(WIGGLE_SECONDS, WIGGLE_DEGREES),
                                           1.0f),
                 engine::EaseInOut::create(
                     engine::RotateTo::create(WIGGLE_SECONDS, -WIGGLE_DEGREES), 1.0f)});
            can->runAction(engine::RepeatForever::create(wiggle));
        } else {
            // The wiggle repeats forever, so it has to be stopped before the can is turned back
            // upright.
            can->stopAllActions();
            can->runAction(
                engine::EaseInOut::create(engine::RotateTo::create(WIGGLE_SECONDS, 0.0f), 1.0f));
        }
    }
    for (const auto& paintCan : paintCans) {
        const auto& children = paintCan->can->getChildren();
        // Relies on the heart being the can's first child; a child placed ahead of it would be
        // shown and hidden instead.
        if (!children.empty()) children.front()->setVisible(paintCan->name == currentColorName);
    }
}

void ColouringFrame::screenshotCallback(const std::string&) {
    ++templateScreenshots[static_cast<uint32_t>(currentTemplate)];
    ++screenshotCount;
    screen::playEffect(bundleFile("/commons/snd/camara.wav"));
    takeScreenshot();
}

void ColouringFrame::updateTouchX(float x) {
    previousTouchX = touchX;
    touchX = x;
    // The speed is the distance between the last two touch positions, not a rate per second: 100
    // then 112 gives 12. The last value stays after the finger lifts and becomes the points moved
    // per frame.
    paletteVelocity = touchX - previousTouchX;
}

void ColouringFrame::updateShadows() {
    const float edge = node("pageTurn")->getPositionX() - 20.0f;
    for (const auto& paintCan : paintCans) {
        const float sx = std::trunc(paintCan->can->getPositionX());
        paintCan->shadow->setPositionX(sx);
        // Cans fade out as they near the pageTurn: with it at x 640 the edge is 620, so a can at
        // 520 is opaque, one at 570 gets 50 * 255 / 100 = 127, and one at 620 or beyond is
        // invisible.
        const float d = edge - sx;
        uint8_t opacity = 0;
        if (d >= shadowFadeDistance)
            opacity = 255;
        else if (d > 0.0f)
            opacity = static_cast<uint8_t>(d * 255.0f / shadowFadeDistance);
        paintCan->can->setOpacity(opacity);
        paintCan->shadow->setOpacity(opacity);
    }
}

void ColouringFrame::paletteMotion(float dt) {
    dragList->moveItemsBy(paletteVelocity);
    updateShadows();
    // A positive offset means the can is right of its slot; subtracting it from the speed below
    // pulls the ring left.
    float offset = dragList->getNearestItem(snapX)->getView()->getPositionX() - snapX;
    if (settlingOnSelected) {
        // Slow enough to see the cans: pull the selected one the short way round the ring.
        if (std::abs(paletteVelocity) < SETTLE_SPEED) {
            const auto selected =
                std::find_if(paintCans.begin(), paintCans.end(),
                             [this](const auto& can) { return can->name == currentColorName; });
            if (selected != paintCans.end()) {
                const float ring = static_cast<float>(paintCans.size()) * spacing;
                offset = (*selected)->can->getPositionX() - snapX;
                // Takes off whole turns of the ring: with a ring of 1800, an offset of 1500
                // becomes -300, so the can travels 300 points instead of 1500.
                offset -= ring * std::round(offset / ring);
            }
            // Both must be small: a can passing its slot at speed has not settled. Afterwards the
            // spring works on the nearest can again.
            if (std::abs(offset) < 0.5f && std::abs(paletteVelocity) < 0.5f)
                settlingOnSelected = false;
        }
    }
    paletteVelocity -= paletteVelocity * damping * dt;
    // Rounding turns offsets under half a point into 0, so the spring lets go and the ring can
    // come to rest. With speed 10, offset 40 and dt 0.02, damping takes 0.5 and the spring 0.24,
    // leaving 9.26.
    paletteVelocity -= std::round(offset) * spring * dt;
}

void ColouringFrame::spinIn(float velocity) {
    paletteVelocity = velocity;
    settlingOnSelected = true;
}

void ColouringFrame::setControlsVisible(bool visible) {
    // Ids the layout lacks are skipped. Showing is unconditional, so a control hidden for another
    // reason before a screenshot is visible after it.
    for (const char* id :
         {"exit", "screenshot", "prev", "next", "undo", "cans", "shelf", "pageTurn"})
        if (engine::Node* control = node(id)) control->setVisible(visible);
}

void ColouringFrame::screenshotStep() {
    switch (screenshotState) {
        case 1:
            setControlsVisible(false);
            screenshotState = 2;
            break;
        // Lets a frame pass with the controls hidden before the capture is requested.
        case 2:
            screenshotState = 3;
            break;
        case 3:
            // Captured when this frame is drawn: the controls come back in the next one.
            System::getInstance()->takeScreenshot();
            screenshotState = 4;
            break;
        case 4:
            setControlsVisible(true);
            screenshotState = 0;
            break;
        default:
            break;
    }
}

// The screenshot callback captures this frame, so the builder must not run it once the frame is
// gone.
void ColouringFrame::registerCallbacks(std::function<void(const std::string&)> changeBackground,
                                       std::function<void()> undo) {
    builder->addCallback("screenshot", [this](const std::string& id) { screenshotCallback(id); });
    builder->addCallback("changeBackground", std::move(changeBackground));
    builder->addCallback("undo", [undo = std::move(undo)](const std::string&) { undo(); });
}

namespace {
void listenTo(engine::Node* screen, const char* event, std::function<void()> handler) {
    screen->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        engine::EventListenerCustom::create(
            event, [handler = std::move(handler)](engine::EventCustom*) { handler(); }),
        screen);
}
}  // namespace

void ColouringFrame::listenToForeground(std::function<void()> handler) {
    listenTo(screen, "event_come_to_foreground", std::move(handler));
}

void ColouringFrame::listenToBackground(std::function<void()> handler) {
    listenTo(screen, "event_come_to_background", std::move(handler));
}

// Only the height decides between palette and picture. If finger 3 holds the palette, finger 5 on
// the band is Idle while finger 6 above it still paints. The caller must report the palette
// finger's end or cancellation, or every later touch on the band stays Idle.
std::optional<ColouringFrame::Finger> ColouringFrame::touchBegan(int id, const engine::Vec2& at) {
    if (!screen->getBoundingBox().containsPoint(at)) return std::nullopt;
    if (!inPaletteBand(at.y)) return Finger::Picture;
    if (paletteFinger) return Finger::Idle;
    paletteFinger = id;
    // Otherwise the ring would be pulled back to the selected can after the child scrolled away
    // from it.
    settlingOnSelected = false;
    touchStartX = at.x;
    paletteVelocity = 0.0f;
    // Both positions start at the touch, so the first move yields its own small distance and not a
    // jump from the previous touch.
    touchX = previousTouchX = at.x;
    return Finger::Palette;
}

std::vector<engine::Rect> ColouringFrame::controlBoxes() const {
    const auto width = static_cast<float>(visibleWidth);
    std::vector<engine::Rect> boxes{engine::Rect(0.0f, 0.0f, width, 110.0f),
                                    engine::Rect(0.0f, 668.0f, 120.0f, 100.0f),
                                    engine::Rect(width - 120.0f, 668.0f, 120.0f, 100.0f)};
    if (engine::Node* undo = node("undo")) {
        const engine::Rect box = undo->getBoundingBox();
        // The bounding box is in the parent's space, so its corner is converted; it is read anew
        // on each call and follows the button if that moves.
        const engine::Vec2 corner = undo->getParent()->convertToWorldSpace(box.origin);
        boxes.emplace_back(corner.x, corner.y, box.size.width, box.size.height);
    }
    return boxes;
}

bool ColouringFrame::onControls(const engine::Vec2& at) const {
    const std::vector<engine::Rect> boxes = controlBoxes();
    return std::any_of(boxes.begin(), boxes.end(),
                       [&at](const engine::Rect& box) { return box.containsPoint(at); });
}

void ColouringFrame::playCant() {
    screen::playEffect(bundleFile("/painting/snd/cant.wav"));
}

bool ColouringFrame::inPaletteBand(float y) const {
    engine::Node* first = paintCans.front()->can;
    // All cans share the row's y, so the first stands for the whole band: a centre of 55 and a
    // height of 100 accept y between 5 and 105, ends excluded.
    const float centre = builder->convertToWorldSpace(first->getPosition()).y;
    const float half = first->getBoundingBox().size.height / 2.0f;
    return y > centre - half && y < centre + half;
}

void ColouringFrame::paletteTouchMoved(float x) {
    updateTouchX(x);
    dragList->moveItemsBy(paletteVelocity);
    updateShadows();
}

void ColouringFrame::paletteTouchEnded(float x, float y, float viewX) {
    // Freed before the early returns, so a drag or a release off the band also lets go of the
    // palette.
    paletteFinger.reset();
    // The cast drops the fraction: a move of 19.8 points counts as 19 and is a tap, while 20 is a
    // drag.
    if (std::abs(static_cast<int>(x - touchStartX)) > TAP_LIMIT || !inPaletteBand(y)) return;
    const float half = static_cast<float>(visibleWidth / 2);
    // Item positions are measured from the middle of the screen, as snapX is: at a width of 1000,
    // a release at 800 looks for the can nearest 300.
    DragListItem* item = dragList->getNearestItem(viewX - half);
    if (!item) return;
    if (auto* paintCan = static_cast<PaintCan*>(item->getView()->getUserData()))
        changeColorCallback(paintCan->name);
}

void ColouringFrame::exitCallback() {
    // The counts are handed over as a callback, so they are sent when the prelude runs it.
    prelude.leave([this] { sendCounts(); });
}

void ColouringFrame::sendCounts() const {
    System* system = System::getInstance();
    system->trackEvent(CATEGORY, "click", labelPrefix + "template_changes", templateChanges);
    system->trackEvent(CATEGORY, "click", labelPrefix + "screenshots_taken", screenshotCount);
    // The label joins prefix, can id and suffix, as in "PAINTING_paintCan3_used".
    for (const auto& [name, count] : colorUses)
        system->trackEvent(CATEGORY, "use", labelPrefix + name + "_used", static_cast<int>(count));
    for (const auto& [name, count] : colorClicks)
        system->trackEvent(CATEGORY, "click", labelPrefix + name + "_clicked",
                           static_cast<int>(count));
    // Despite the "_used" suffix, these numbers are the screenshots taken with each template, not
    // how often it was shown.
    for (const auto& [index, count] : templateScreenshots)
        system->trackEvent(CATEGORY, "click",
                           labelPrefix + "template_" + std::to_string(index) + "_used",
                           static_cast<int>(count));
}
