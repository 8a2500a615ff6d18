#pragma once
// The part the stories and clips screens share: the bundles of one type as a ring carousel of
// thumbnails, thumbnails refreshed when the thumbnail bundle arrives, and the play button's
// outcome (play, download, or offline), each with its analytics events.

#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
class Node;
}
class DragList;

class VideoListHelper {
public:
    /// One carousel entry; the entry's sprite carries a plain pointer to it as user data.
    class VideoDataT : public engine::Ref {
    public:
        static VideoDataT* create(std::string thumbFile, std::string bundleId);
        std::string thumbFile;
        std::string bundleId;

    private:
        friend struct engine::Factory;
        VideoDataT() = default;
    };

    /// One entry per bundle of `type`, in catalogue order; `defaultThumb` also stands in for a
    /// thumbnail that cannot be loaded.
    void init(const std::string& type, const std::string& defaultThumb);
    /// The catalogue's thumbnail of `id` when its bundle is there, else `defaultThumb`.
    static std::string getSuitableThumb(const std::string& id, const std::string& defaultThumb);
    /// One sprite per entry in `container`, each on a ring item of `list` (skewed and bobbing);
    /// the spacing is 0.85 × the width of the first thumbnail that loaded.
    void populateDragList(DragList* list, engine::Node* container);
    /// Reloads every item's picture from getSuitableThumb.
    static void updateThumbs(DragList* list, const std::string& defaultThumb);
    /// The configuration text naming the bundle's category in analytics.
    static std::string parseCategory(const std::string& id);
    /// A readable name: every piece before a "_" capitalised and followed by a blank, the
    /// last piece unchanged ("forest_friends_episode1" → "Forest Friends episode1").
    static std::string parseName(const std::string& id);
    /// Plays the bundle, or starts its download when online; false when neither could be
    /// done. A download that failed in this run is asked for again, at most once per 10 s
    /// of the virtual clock per bundle (a tap in between does nothing and answers true).
    /// `name` prefixes the events ("Video", "Clips").
    bool playMediaFromVideoData(const VideoDataT* entry, const std::string& name);

    const std::vector<engine::RefPtr<VideoDataT>>& getVideos() const { return videos; }

private:
    std::vector<engine::RefPtr<VideoDataT>> videos;
    std::string defaultThumb;
    std::string lastBundleId;
    int playCount = 0;
};
