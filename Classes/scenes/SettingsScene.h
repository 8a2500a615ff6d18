#pragma once
// The parents' settings, reached from the parents' page (so only through the gate). One card
// with four pages chosen by tabs:
//   - sound: music and sounds volume (sliders 0..100 %, heard at once while dragged) and a
//     mute button each;
//   - downloads: automatic downloads on/off, whether a child's tap may download, and the
//     space the downloads may take (a choice of sizes);
//   - storage: the space downloaded stories, clips and games take, and "remove downloads";
//   - this week: time in the app per day (a bar chart), stories and clips watched, games and
//     how long, read from the device's own logs on a worker thread; and "clear history".
// Removing something asks first (a confirmation box over the screen). Every change is stored
// at once (ParentSettings) and applied to the sound and the catalogue. Back (button or key):
// the parents' page; while a question is open, the back key answers it "no".

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Classes/system/PlayHistory.h"
#include "engine/scene/Scene.h"

class CfgReader;
class Slider;
class UiBuilder;
namespace engine {
class DrawNode;
class Label;
}  // namespace engine

class SettingsScene : public engine::Layer {
public:
    static constexpr const char* SCENE_ID = "SettingsScene";
    /// The pages, by their tab ids.
    static constexpr std::array<const char*, 4> PAGES = {"sound", "downloads", "storage", "week"};

    SettingsScene();
    ~SettingsScene() override;
    bool init() override;
    void update(float dt) override;

    /// Shows the page of tab `id` (one of PAGES); the week page starts reading the history.
    void showPage(const std::string& id);
    const std::string& getPage() const { return page; }

    /// The last summary shown on the week page (none while it is being read).
    const std::optional<WeekSummary>& getWeek() const { return week; }
    bool isConfirming() const;
    UiBuilder* getBuilder() const { return builder; }
    Slider* getMusicSlider() const { return musicSlider; }
    Slider* getEffectsSlider() const { return effectsSlider; }

    /// The sources of the week's summary in this app: the platform's analytics log and the
    /// games record in the writable directory.
    static PlayHistory::Sources historySources();

private:
    enum class Pending { None, RemoveDownloads, ClearHistory };

    void initSound();
    void onVolume(bool music, float value, bool final);
    void toggleMute(bool music);
    void toggleSwitch(const std::string& id);
    void chooseSize(const std::string& id);
    void store();
    void refreshSound();
    void refreshDownloads();
    void refreshStorage();
    void refreshWeek();
    void drawChart();
    void ask(const std::string& question, Pending action);
    void answer(const std::string& itemId);
    void setItemPicture(const std::string& id, const std::string& file);
    engine::Label* label(const std::string& id) const;

    std::unique_ptr<CfgReader> config;    // the layout's section: the games' names, the sample
    UiBuilder* builder = nullptr;         // child of the layer
    Slider* musicSlider = nullptr;        // in the layout's group "musicSlider"
    Slider* effectsSlider = nullptr;      // in "effectsSlider"
    engine::DrawNode* chart = nullptr;    // in "weekChart"
    engine::Node* chartLabels = nullptr;  // in "weekChart": the days and minutes
    std::string page;
    Pending pending = Pending::None;
    int sampledStep = -1;  // the tenth of the sounds' level whose sample played last in a drag
    PlayHistory history;
    std::optional<WeekSummary> week;
    std::map<std::string, float> weekColumn;  // the week's labels by id: their laid-out width
};
