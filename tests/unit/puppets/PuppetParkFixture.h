#pragma once
// The puppet screens' fixture: the scene tests' fixture with the "PARK_PUPPETS" bundle of
// content/ unpacked in the catalogue (linked, or copied with an edited whack-a-puppet layout)
// and the game openers of the app registered.

#include <functional>
#include <string>

#include "Classes/scenes/Screen.h"
#include "SceneFixture.h"
#include "engine/scene/SceneManager.h"

class PuppetParkFixture : public SceneFixture {
protected:
    void SetUp() override;

    /// Replaces the bundle with a copy whose whack-a-puppet layout went through `edit`.
    void useEditedWhackLayout(const std::function<void(std::string& layout)>& edit);

    /// Shows the screen T as the only scene (any scene running before is dropped), at once,
    /// and answers its layer.
    template <class T>
    T* open() {
        engine::SceneManager::getInstance().reset();
        show(screen::makeScene<T>());
        return screenLayer<T>();
    }

    /// Whether an effect whose file name ends with `ending` was played once (not looping).
    bool playedEffect(const std::string& ending);

    /// Replaces `from` by `to` in `text` (asserts that `from` occurs).
    static void replace(std::string& text, const std::string& from, const std::string& to);

    /// The folder of the unpacked "PARK_PUPPETS" bundle (no "/" at the end).
    std::string bundleDir() const;
};
