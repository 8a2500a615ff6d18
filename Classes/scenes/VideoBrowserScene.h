#pragma once
// What the stories and clips screens have in common: a ring carousel of the bundles of one
// type, the title (and for stories the subtitle) of the centred entry, previous / next / play /
// home buttons, music, and the catalogue's download listener so that thumbnails refresh when
// the "thumbs" bundle or a card's own bundle arrives; each thumbnail wears its download's mark
// (ring, badge, retry). The two screens differ only in their Settings.

#include <map>
#include <string>
#include <vector>

#include "Classes/scenes/VideoListHelper.h"
#include "Classes/bundles/IDownloadUpdates.h"
#include "Classes/ui/DragList.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {
class Label;
}
class DownloadMark;
class UiBuilder;

class VideoBrowserScene : public engine::Layer, public IDownloadUpdates {
public:
    struct Settings {
        std::string trackingName;  // "Histories", "Clips"
        std::string layout;        // "videos/videos.xml"
        std::string defaultThumb;  // "videos/thumb.png"
        std::string bundleType;    // "video"
        std::string eventPrefix;   // "Video"
        std::string music;         // "videos/music.mp3"
        bool hasSubtitle = false;
    };

    bool init() override;
    void update(float dt) override;

    /// Keeps the progress for the thumbnail's ring (and logs it, debug level).
    void downloadProgress(const std::string& id, const std::string& type, float progress) override;
    /// Reloads the thumbnails when `id` is "thumbs" or the bundle that holds a card's thumbnail
    /// (its "thumbBundle", the card's own bundle, say); ignores any other bundle.
    void bundleUnpacked(const std::string& id, const std::string& type) override;

    DragList* getDragList() const { return dragList.get(); }
    /// The download mark of item `index` (observer; owned by its thumbnail).
    DownloadMark* getMark(size_t index) const {
        return index < marks.size() ? marks[index] : nullptr;
    }
    /// The picture shown in place of the carousel while the list is empty, else null.
    engine::Node* getEmptyPicture() const { return emptyPicture; }

    void homeCallback(const std::string&);
    void prevCallback(const std::string&);
    void nextCallback(const std::string&);
    /// Plays or downloads the centred entry; shows the "VideoFailMessage" popup when offline.
    void playCallback(const std::string&);

protected:
    explicit VideoBrowserScene(Settings settings) : settings(std::move(settings)) {}
    ~VideoBrowserScene() override;

private:
    void onSnap();
    /// Each thumbnail's mark from the catalogue: on the device (badge), failed (retry mark),
    /// downloading (ring filled to the last progress notice), or nothing.
    void refreshMarks();

    const Settings settings;
    engine::RefPtr<DragList> dragList;
    engine::Label* title = nullptr;     // layout node "title"
    engine::Label* subtitle = nullptr;  // layout node "subtitle" (stories only)
    engine::Node* emptyPicture = nullptr;  // in the carousel's container, only when empty
    float titleY = 0.0f;                   // the title's laid-out height
    float plateY = 0.0f;                   // the middle of the title's plate (layout node "plate")
    VideoListHelper videoListHelper;
    std::vector<DownloadMark*> marks;         // one per item, children of the thumbnails
    std::map<std::string, float> progressOf;  // bundle id → its last progress notice
};
