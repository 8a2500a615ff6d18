/*
 * Lets parents set the sound and the downloads, see the space used and the past week's play, and
 * remove downloads or the history. A change goes into System's parentSettings, is put into force,
 * shown by a refresh method and saved by store; a dragged slider is saved when it is let go.
 * Opening the week page starts reading the history, update picks up the finished summary, and
 * refreshWeek draws it. Removals take two steps: ask keeps the pending action and shows the
 * question, and answer carries it out on a yes. Nodes that the layout lacks are mostly skipped,
 * which is why lookups are tested for null.
 */
#include "Classes/scenes/SettingsScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <vector>

#include "Classes/app/AppBundles.h"
#include "Classes/app/AppSettings.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/scenes/ForParentsScene.h"
#include "Classes/scenes/Screen.h"
#include "Classes/scenes/TrelTransition.h"
#include "Classes/system/CfgReader.h"
#include "Classes/system/Config.h"
#include "Classes/system/GameHistory.h"
#include "Classes/system/Platform.h"
#include "Classes/system/System.h"
#include "Classes/ui/Slider.h"
#include "Classes/ui/UiBuilder.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Label.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/Sprite.h"

namespace {

constexpr const char* LAYOUT = "settings/settings.xml";
constexpr const char* SMALL_FONT = "fonts/text_32.fnt";
constexpr const engine::Color3B INK{58, 46, 90};

// The week's chart, in design units from the lower left of the group "weekChart".
constexpr float BAR_WIDTH = 52.0f;
// Each day owns a column of 80 units, of which the bar fills 52, leaving 28 between two bars.
constexpr float BAR_STEP = 80.0f;
constexpr float BAR_TEXT_ROOM = BAR_STEP - 6.0f;  // a day's words leave a gap to the next
constexpr float BAR_MAX_HEIGHT = 250.0f;
constexpr float BAR_BASE = 40.0f;  // the day names lie below it
constexpr engine::Color4F BAR_COLOUR{0.18f, 0.77f, 0.71f, 1.0f};
constexpr engine::Color4F TODAY_COLOUR{0.98f, 0.47f, 0.13f, 1.0f};
constexpr engine::Color4F BASE_COLOUR{0.23f, 0.18f, 0.35f, 1.0f};

// The week's words beside the chart shrink to fit their column, down to this much of their
// size; what is still too long wraps.
constexpr float MIN_TEXT_SCALE = 0.75f;
// The games' list: at most this many games, on at most this many lines below its heading,
// within this height from its top down to above the card's lower edge.
constexpr size_t SHOWN_GAMES = 4;
// A game takes one line or two, so this limit can cut the list before SHOWN_GAMES does.
constexpr int GAME_LINES = 6;
constexpr float GAMES_HEIGHT = 264.0f;
/// The labels of the week's column; each keeps the width its layout gives it.
constexpr std::array<const char*, 4> WEEK_COLUMN = {"weekTotalName", "weekTotal", "weekVideos",
                                                    "weekGames"};

constexpr int SAMPLE_STEP = 10;  // percent between the sounds' samples while dragging

/// The cache sizes' item ids, in the order of ParentSettings::cacheChoices().
constexpr std::array<const char*, 5> SIZE_ITEMS = {"size50mb", "size100mb", "size200mb",
                                                   "size500mb", "size1gb"};

std::string percentText(int percent) {
    return std::to_string(percent) + " %";
}

/// "0 MB", "12 KB", "3.4 MB", "120 MB".
std::string megabytes(int64_t bytes) {
    // Units of 1024, so a download of 3 * 1024 * 1024 bytes reads "3.0 MB".
    const double kb = static_cast<double>(bytes) / 1024.0;
    const double mb = kb / 1024.0;
    char text[32];
    if (bytes == 0) return "0 MB";
    // Whatever is there shows as at least 1 KB: 300 bytes give "1 KB", and "0 MB" is left for
    // nothing at all.
    if (mb < 1.0)
        std::snprintf(text, sizeof text, "%.0f KB", std::max(kb, 1.0));
    else
        std::snprintf(text, sizeof text, mb < 10.0 ? "%.1f MB" : "%.0f MB", mb);
    return text;
}

/// "under a minute", "25 min", "1 h 05 min".
std::string duration(double seconds) {
    // Rounded to whole minutes before being split, so 3599 s becomes "1 h 00 min" and not "60
    // min". 29 s rounds to 0 and reads "under a minute", 30 s already reads "1 min", and 3900 s
    // reads "1 h 05 min".
    const auto minutes = static_cast<long>(std::lround(seconds / 60.0));
    if (seconds > 0.0 && minutes == 0) return "under a minute";
    if (minutes < 60) return std::to_string(minutes) + " min";
    char text[32];
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
}

/// A short label for the chart: "", "<1m", "25m", "1h05".
std::string barText(double seconds) {
    const auto minutes = static_cast<long>(std::lround(seconds / 60.0));
    // A day without play gets no words above its place in the chart, while 20 s still show as
    // "<1m".
    if (seconds <= 0.0) return "";
    if (minutes == 0) return "<1m";
    if (minutes < 60) return std::to_string(minutes) + "m";
    char text[32];
    std::snprintf(text, sizeof text, "%ldh%02ld", minutes / 60, minutes % 60);
    return text;
}

// `dayStart` counts seconds since the Unix epoch. The name follows the device's time zone and the
// C locale in force, abbreviated as in "Mon".
std::string dayName(int64_t dayStart) {
    const auto when = static_cast<std::time_t>(dayStart);
    std::tm day{};
    localtime_r(&when, &day);
    char text[16];
    std::strftime(text, sizeof text, "%a", &day);
    return text;
}

int total(const std::map<std::string, int>& counts) {
    int sum = 0;
    for (const auto& [id, count] : counts) sum += count;
    return sum;
}

/// Makes `text` at most `width` wide and, unless `height` is 0, at most `height` high: smaller,
/// down to `minScale` of its size, until it fits, and wrapped beyond that.
void fitText(engine::Label* text, float width, float height = 0.0f,
             float minScale = MIN_TEXT_SCALE) {
    // Scale and wrapping from an earlier call are undone first, so that the text is measured at
    // its natural size on unwrapped lines.
    text->setScale(1.0f);
    text->setMaxLineWidth(0.0f);
    const engine::Size size = text->getContentSize();
    float scale = size.width > width ? width / size.width : 1.0f;
    if (height > 0.0f && size.height > height) scale = std::min(scale, height / size.height);
    // The lower bound can leave the text wider than `width`; the wrapping set below takes care of
    // the rest.
    scale = std::max(scale, minScale);
    text->setScale(scale);
    // The wrap width counts in unscaled units. A text 500 wide for a width of 300 would need 0.6,
    // is held at 0.75 and wraps at 400, which is 300 on the screen.
    text->setMaxLineWidth(width / scale);
}

/// How wide `line` is in the small font, at its own size.
float lineWidth(const std::string& line) {
    // A label made just for measuring. Should the font yield none, the width is 0 and the line
    // counts as fitting.
    const engine::Label* measure = engine::Label::createWithBMFont(SMALL_FONT, line);
    return measure ? measure->getContentSize().width : 0.0f;
}

std::string times(int count) {
    return count == 1 ? "once" : std::to_string(count) + " times";
}

}  // namespace

// Gives the files and categories from which the week is read. showPage and the clearing in answer
// both use it, so what is cleared is what the page reads. Without a platform the analytics file
// keeps its default value.
PlayHistory::Sources SettingsScene::historySources() {
    PlayHistory::Sources sources;
    if (Platform* platform = System::getInstance()->getPlatform())
        sources.analyticsFile = platform->localAnalyticsFile();
    sources.gamesFile =
        GameHistory::path();
    sources.storiesCategory = Config::getString("TrackingVideoId");
    sources.clipsCategory = Config::getString("TrackingClipId");
    return sources;
}

SettingsScene::SettingsScene() = default;
// Defined in this file, where CfgReader is a complete type, since destroying config deletes one.
SettingsScene::~SettingsScene() = default;

bool SettingsScene::init() {
    if (!Layer::init()) return false;
    screen::track("Settings");
    // The back key answers "no" to an open question first, and only then leaves.
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::KeyCode code, engine::Event*) {
        if (code != engine::KeyCode::Back) return;
        if (isConfirming())
            answer("confirmNo");
        else
            TrelTransition::changeScene<ForParentsScene>();
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    // The same layout file is read a second time for its plain texts: the effect sample's file and
    // the names of the games under "game." plus id.
    config = std::make_unique<CfgReader>(LAYOUT, "");
    builder = UiBuilder::create(LAYOUT, "");
    builder->addCallback(
        "backCallback", [](const std::string&) { TrelTransition::changeScene<ForParentsScene>(); });
    builder->addCallback("tabCallback", [this](const std::string& id) { showPage(id); });
    // Both mute buttons share this callback and their id tells them apart; anything other than
    // "musicMute" means the effects.
    builder->addCallback("muteCallback",
                         [this](const std::string& id) { toggleMute(id == "musicMute"); });
    builder->addCallback("switchCallback", [this](const std::string& id) { toggleSwitch(id); });
    builder->addCallback("sizeCallback", [this](const std::string& id) { chooseSize(id); });
    builder->addCallback("removeCallback", [this](const std::string&) {
        ask("Remove every downloaded story, clip and game from this device?\n"
            "They can be downloaded again.",
            Pending::RemoveDownloads);
    });
    builder->addCallback("clearCallback", [this](const std::string&) {
        ask("Clear the history of what was played on this device?", Pending::ClearHistory);
    });
    builder->addCallback("confirmCallback", [this](const std::string& id) { answer(id); });
    addChild(builder);

    initSound();
    // The widths have to be noted before refreshWeek first runs, because fitText overwrites them.
    // A column of 300 shrunk to 0.75 then reports 400, and reading it back would widen it again at
    // each refresh.
    for (const char* id : WEEK_COLUMN)
        if (engine::Label* text = label(id)) weekColumn[id] = text->getMaxLineWidth();
    // The games' list grows downwards from its laid-out place, however many lines it has.
    if (engine::Label* games = label("weekGames")) games->setAnchorPoint({0.0f, 1.0f});
    if (engine::Node* group = builder->getNodeById("weekChart")) {
        chart = engine::DrawNode::create();
        group->addChild(chart);
        // The words get a node of their own, so that drawChart can remove them all without
        // touching the drawn bars.
        chartLabels = engine::Node::create();
        group->addChild(chartLabels);
    }
    // While the box asks, nothing beneath it takes a touch (its own buttons lie above).
    if (engine::Node* dim = builder->getNodeById("dim")) {
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        // The listener stays for the life of the page and decides per touch: it swallows while a
        // question is up and lets the touch through otherwise.
        listener->onTouchBegan = [this](engine::Touch*, engine::Event*) { return isConfirming(); };
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, dim);
    }
    refreshDownloads();
    // Comes last, because showing a page reaches for nodes and members that are set up above.
    showPage(PAGES[0]);
    scheduleUpdate();
    return true;
}

// Answers null for a group that the layout lacks, which refreshSound allows for. Each slider's
// listener carries its own copy of `music`, so onVolume knows which level to change.
void SettingsScene::initSound() {
    const auto place = [this](const char* group, bool music) -> Slider* {
        engine::Node* at = builder->getNodeById(group);
        if (!at) return nullptr;
        Slider* slider = Slider::create();
        slider->setListener(
            [this, music](float value, bool final) { onVolume(music, value, final); });
        at->addChild(slider);
        return slider;
    };
    musicSlider = place("musicSlider", true);
    effectsSlider = place("effectsSlider", false);
    refreshSound();
}

void SettingsScene::update(float) {
    // Polled every frame, since the summary started by showPage arrives later. Until it does, the
    // page keeps its waiting state.
    if (std::optional<WeekSummary> read = history.take()) {
        week = std::move(read);
        refreshWeek();
    }
}

void SettingsScene::showPage(const std::string& id) {
    // An id that names no page changes nothing, so the page shown stays as it is.
    if (std::find(PAGES.begin(), PAGES.end(), id) == PAGES.end()) return;
    page = id;
    // The tab is named by the plain id and its page by the id plus "Page": pressing "week" shows
    // "weekPage" and hides the others.
    for (const char* each : PAGES)
        if (engine::Node* group = builder->getNodeById(std::string(each) + "Page"))
            group->setVisible(id == each);
    engine::Node* marker = builder->getNodeById("tabMarker");
    engine::Node* tab = builder->getNodeById(id);
    // The position is copied as it is, so marker and tab have to be laid out in the same
    // coordinates.
    if (marker && tab) marker->setPosition(tab->getPosition());
    // Read again at each visit, so the figures are those of now and not of when the screen was
    // built.
    if (id == "storage") refreshStorage();
    if (id == "week") {
        // The old summary is dropped and the page redrawn before reading starts, so it shows its
        // waiting state and not stale numbers.
        week.reset();
        refreshWeek();
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        history.start(historySources(), now);
    }
}

// --- Sound ------------------------------------------------------------------------------------

void SettingsScene::onVolume(bool music, float value, bool final) {
    ParentSettings& settings = System::getInstance()->parentSettings;
    // From the slider's fraction to whole percent: 0.437 becomes 44. refreshSound then sets the
    // slider to 0.44, so knob, text and saved value agree.
    const int percent = static_cast<int>(std::lround(value * 100.0f));
    // Moving a muted slider means the parent wants to hear it again.
    (music ? settings.musicVolume : settings.effectsVolume) = percent;
    (music ? settings.musicMuted : settings.effectsMuted) = false;
    settings.applySound();
    refreshSound();
    // An effect's level is heard from the next effect on: while the finger moves, one sample
    // at each tenth the level passes, and one where it is let go unless that tenth just sounded.
    if (!music) {
        // Whole tenths: dragging from 37 to 41 goes from step 3 to 4 and plays a sample, while
        // letting go at 44 is still step 4 and stays silent.
        const int step = percent / SAMPLE_STEP;
        if (step != sampledStep) screen::playEffect(config->getString("effectSample"));
        // After release -1 matches no tenth, so the next drag sounds at once, even at the same
        // level.
        sampledStep = final ? -1 : step;
    }
    // Saving waits for the release; otherwise each small movement of the finger would write the
    // settings file.
    if (final) store();
}

// Muting flips a flag and leaves the volume alone, so the old level is there again when the sound
// comes back.
void SettingsScene::toggleMute(bool music) {
    ParentSettings& settings = System::getInstance()->parentSettings;
    bool& muted = music ? settings.musicMuted : settings.effectsMuted;
    muted = !muted;
    settings.applySound();
    refreshSound();
    store();
}

void SettingsScene::refreshSound() {
    const ParentSettings& settings = System::getInstance()->parentSettings;
    const auto show = [this](Slider* slider, const char* percentId, const char* muteId, int volume,
                             bool muted) {
        // The knob keeps showing the level while muted; only the text changes to "off".
        if (slider) slider->setValue(volume / 100.0f);
        if (engine::Label* text = label(percentId))
            text->setString(muted ? "off" : percentText(volume));
        setItemPicture(muteId, muted ? "settings/btn_sound_off.png" : "settings/btn_sound_on.png");
    };
    show(musicSlider, "musicPercent", "musicMute", settings.musicVolume, settings.musicMuted);
    show(effectsSlider, "effectsPercent", "effectsMute", settings.effectsVolume,
         settings.effectsMuted);
}

// --- Downloads --------------------------------------------------------------------------------

void SettingsScene::toggleSwitch(const std::string& id) {
    ParentSettings& settings = System::getInstance()->parentSettings;
    if (id == "autoDownloads") settings.autoDownloads = !settings.autoDownloads;
    if (id == "tapDownloads") settings.tapDownloads = !settings.tapDownloads;
    // An id that matches neither switch has flipped nothing by now, and the unchanged settings are
    // simply applied and saved again.
    AppSettings::apply();
    refreshDownloads();
    store();
}

void SettingsScene::chooseSize(const std::string& id) {
    const auto it = std::find(SIZE_ITEMS.begin(), SIZE_ITEMS.end(), id);
    if (it == SIZE_ITEMS.end()) return;
    // The item's place in SIZE_ITEMS is the index into the choices: "size200mb" is third and takes
    // choice 2. The two lists must keep the same length and order.
    System::getInstance()->parentSettings.maxCacheSize =
        ParentSettings::cacheChoices()[static_cast<size_t>(it - SIZE_ITEMS.begin())];
    AppSettings::apply();
    refreshDownloads();
    store();
}

void SettingsScene::refreshDownloads() {
    const ParentSettings& settings = System::getInstance()->parentSettings;
    setItemPicture("autoDownloads",
                   settings.autoDownloads ? "settings/switch_on.png" : "settings/switch_off.png");
    setItemPicture("tapDownloads",
                   settings.tapDownloads ? "settings/switch_on.png" : "settings/switch_off.png");
    // The chosen size, or the one nearest to the limit in force before the parents chose.
    const int64_t limit =
        settings.maxCacheSize > 0 ? settings.maxCacheSize : Config::getInt("MaxCacheSize");
    const auto& choices = ParentSettings::cacheChoices();
    // Only a strictly smaller distance moves the choice on, so a tie stays with the earlier entry:
    // a limit of 150 MB between choices of 100 and then 200 MB marks 100.
    size_t nearest = 0;
    for (size_t i = 1; i < choices.size(); ++i)
        if (std::llabs(choices[i] - limit) < std::llabs(choices[nearest] - limit)) nearest = i;
    engine::Node* marker = builder->getNodeById("sizeMarker");
    engine::Node* item = builder->getNodeById(SIZE_ITEMS[nearest]);
    if (marker && item) marker->setPosition(item->getPosition());
}

// --- Storage ----------------------------------------------------------------------------------

void SettingsScene::refreshStorage() {
    const std::map<std::string, int64_t> sizes = AppBundles::get()->catalogue().downloadedSizes();
    int64_t all = 0;
    // Adds up every type that the catalogue reports, so the total can exceed the three rows if
    // there are further types.
    for (const auto& [type, bytes] : sizes) all += bytes;
    const auto show = [this](const char* id, int64_t bytes) {
        if (engine::Label* text = label(id)) text->setString(megabytes(bytes));
    };
    // at() throws for a missing key, so the catalogue has to report these three types even when
    // nothing of them is downloaded.
    show("storiesSize", sizes.at("video"));
    show("clipsSize", sizes.at("clip"));
    show("parksSize", sizes.at("park"));
    show("totalSize", all);
}

// --- The week ---------------------------------------------------------------------------------

void SettingsScene::refreshWeek() {
    if (engine::Label* status = label("weekStatus")) status->setVisible(!week);
    drawChart();
    engine::Label* totalText = label("weekTotal");
    engine::Label* videos = label("weekVideos");
    engine::Label* games = label("weekGames");
    if (!totalText || !videos || !games) return;
    // Still waiting for the summary: the texts are emptied so that nothing from an earlier reading
    // remains beside the status line.
    if (!week) {
        for (engine::Label* each : {totalText, videos, games}) each->setString("");
        return;
    }
    totalText->setString(duration(week->totalSeconds()));
    videos->setString("Stories watched: " + std::to_string(total(week->stories)) +
                      "\nClips watched: " + std::to_string(total(week->clips)));
    // Copied into a vector because the games are wanted by time played, longest first. The stable
    // sort leaves games with equal times in the order the summary had them.
    std::vector<std::pair<std::string, WeekSummary::Game>> played(week->games.begin(),
                                                                  week->games.end());
    std::stable_sort(played.begin(), played.end(), [](const auto& a, const auto& b) {
        return a.second.seconds > b.second.seconds;
    });
    std::string text = played.empty() ? "No games played." : "Games:";
    size_t shown = 0;
    // `shown` counts games and `lines` the lines they take. Four games of two lines each reach 2,
    // 4 and 6; the fourth would make 8, so the loop breaks with `shown` at 3 and the text ends in
    // "...and 1 more".
    for (int lines = 0; shown < std::min(played.size(), SHOWN_GAMES); ++shown) {
        const auto& [id, game] = played[shown];
        const std::string key = "game." + id;
        // A game without a name in the layout appears under its id.
        const std::string counted =
            (config->hasString(key) ? config->getString(key) : id) + ": " + times(game.opens) + ",";
        // Too long for one line even when shrunk: the time goes on a line of its own.
        const bool oneLine = lineWidth(counted + " " + duration(game.seconds)) <=
                             weekColumn.at("weekGames") / MIN_TEXT_SCALE;
        lines += oneLine ? 1 : 2;
        if (lines > GAME_LINES) break;
        text += "\n" + counted + (oneLine ? " " : "\n    ") + duration(game.seconds);
    }
    if (played.size() > shown)
        text += "\n...and " + std::to_string(played.size() - shown) + " more";
    games->setString(text);
    // Fitting comes after all the texts are set, as it measures what each label holds now. Just
    // the games' list also has a height to respect.
    for (const auto& [id, width] : weekColumn)
        if (engine::Label* each = label(id))
            fitText(each, width, each == games ? GAMES_HEIGHT : 0.0f);
}

void SettingsScene::drawChart() {
    if (!chart) return;
    chart->clear();
    chartLabels->removeAllChildren();
    const float width = BAR_STEP * WeekSummary::kDays;
    // Drawn before the test for a summary, so the base line is there even while the page waits.
    chart->drawSegment({-10.0f, BAR_BASE}, {width, BAR_BASE}, 2.0f, BASE_COLOUR);
    if (!week) return;
    // At least a minute counts as the longest day. This avoids dividing by zero in a week without
    // play and keeps a few seconds from filling the chart: a week whose longest day is 15 s gets a
    // bar of 62.5 units, not 250.
    const double longest =
        std::max(*std::max_element(week->secondsInApp.begin(), week->secondsInApp.end()), 60.0);
    for (int i = 0; i < WeekSummary::kDays; ++i) {
        const auto at = static_cast<size_t>(i);
        // Centres the bar in its column: the third day (i = 2) starts at 160 + 14 = 174.
        const float x = BAR_STEP * static_cast<float>(i) + (BAR_STEP - BAR_WIDTH) * 0.5f;
        const auto height = static_cast<float>(week->secondsInApp[at] / longest) * BAR_MAX_HEIGHT;
        // The summary's days run up to today, which is the last entry.
        const bool today = i == WeekSummary::kDays - 1;
        // A day with some play gets a bar at least 3 units high: 10 s against a longest day of one
        // hour would be 0.7 and hardly visible. A day without play gets none.
        if (height > 0.0f)
            chart->drawSolidRect({x, BAR_BASE}, {x + BAR_WIDTH, BAR_BASE + std::max(height, 3.0f)},
                                 today ? TODAY_COLOUR : BAR_COLOUR);
        const auto add = [this, x](const std::string& text, float y) {
            if (engine::Label* l = engine::Label::createWithBMFont(
                    SMALL_FONT, text, engine::TextHAlignment::CENTER)) {
                l->setColor(INK);
                l->setPosition(x + BAR_WIDTH * 0.5f, y);
                fitText(l, BAR_TEXT_ROOM, 0.0f, 0.0f);  // only smaller, on one line
                chartLabels->addChild(l);
            }
        };
        add(today ? "Today" : dayName(week->dayStarts[at]), BAR_BASE - 22.0f);
        // Placed from the computed height, so the words ride just above the top of each bar.
        add(barText(week->secondsInApp[at]), BAR_BASE + height + 18.0f);
    }
}

// --- Asking before removing -------------------------------------------------------------------

bool SettingsScene::isConfirming() const {
    // The box's visibility is itself the state: the back key and the listener on "dim" both go by
    // it, so hiding the box is enough to give the page back its touches. A layout without the box
    // never counts as asking.
    const engine::Node* box = builder->getNodeById("confirm");
    return box && box->isVisible();
}

void SettingsScene::ask(const std::string& question, Pending action) {
    // Set before the box appears, so that an answer finds the action it belongs to.
    pending = action;
    if (engine::Label* text = label("confirmText")) text->setString(question);
    if (engine::Node* box = builder->getNodeById("confirm")) box->setVisible(true);
}

void SettingsScene::answer(const std::string& itemId) {
    const Pending action = pending;
    // Cleared before anything is done, so one question leads to at most one removal; a further
    // "confirmYes" would find None and do nothing.
    pending = Pending::None;
    if (engine::Node* box = builder->getNodeById("confirm")) box->setVisible(false);
    // Anything but "confirmYes" counts as a no, including the "confirmNo" that the back key sends.
    if (itemId != "confirmYes") return;
    if (action == Pending::RemoveDownloads) {
        const int64_t freed = AppBundles::get()->removeDownloads();
        // The sizes are read again after the removal, so the rows show what is left, and the note
        // tells how much was freed.
        refreshStorage();
        if (engine::Label* note = label("storageNote"))
            note->setString(megabytes(freed) + " freed. Removed ones can come back.");
    }
    if (action == Pending::ClearHistory) {
        PlayHistory::clear(historySources());
        // Opening the page anew drops the summary still in memory and reads the cleared history.
        showPage("week");
    }
}

// --- Helpers ----------------------------------------------------------------------------------

void SettingsScene::store() {
    System::getInstance()->parentSettings.save(ParentSettings::storedFile());
}

// Does nothing when the id belongs to no picture button, so callers need not check the layout.
void SettingsScene::setItemPicture(const std::string& id, const std::string& file) {
    auto* item = dynamic_cast<engine::MenuItemImage*>(builder->getNodeById(id));
    if (!item) return;
    item->setNormalImage(screen::createSprite(file, ""));
    // Takes off the four characters of ".png" to build the pressed name: "settings/switch_on.png"
    // gives "settings/switch_on_pressed.png". The file must therefore end in a three-letter
    // extension. If there is no pressed picture, the normal one is shown.
    item->setSelectedImage(
        screen::createSprite(file.substr(0, file.size() - 4) + "_pressed.png", file));
}

engine::Label* SettingsScene::label(const std::string& id) const {
    // Null for a missing node and for one that is not a label alike, so callers test the result
    // before using it.
    return dynamic_cast<engine::Label*>(builder->getNodeById(id));
}
