// The screenshot on a 1280 × 800 frame: read back in full, rows flipped so the picture's top
// row is the screen's, saved as "capturaTrel.jpg" in the writable directory and handed to the
// gallery; a second one overwrites the same file.

#include <gtest/gtest.h>

#include <string>

#include "Classes/platform/android/AndroidPlatform.h"
#include "Classes/system/System.h"
#include "EngineOnJvm.h"
#include "engine/render/DrawNode.h"
#include "engine/render/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace {

using trel_test::takeCalls;

class Screenshot : public EngineOnJvm {
protected:
    /// A screen whose upper half is `top` and lower half `bottom`.
    void showHalves(const engine::Color4F& top, const engine::Color4F& bottom) {
        engine::Scene* scene = showPlainScene("Halves");
        const engine::Size visible = engine::SceneManager::getInstance().getVisibleSize();
        auto* halves = engine::DrawNode::create();
        halves->drawSolidRect({0, visible.height / 2}, {visible.width, visible.height}, top);
        halves->drawSolidRect({0, 0}, {visible.width, visible.height / 2}, bottom);
        scene->addChild(halves);
        frames(1);
    }

    /// The saved picture; the path from the gallery hand-over must be the one file.
    engine::Image takeAndLoad() {
        System::getInstance()->takeScreenshot();
        frames(1);  // the capture runs while this frame is rendered
        const std::string path = dataDir() + "capturaTrel.jpg";
        if (trel_test::javaAvailable()) {
            const std::u16string expected =
                u"TrelActivity.saveToGallery(" + std::u16string(path.begin(), path.end()) + u")";
            EXPECT_EQ(takeCalls(), std::vector<std::u16string>{expected});
        }
        engine::Image image;
        EXPECT_TRUE(image.initWithImageFile(path));
        return image;
    }

    static bool near(const engine::Color4B& pixel, int r, int g, int b) {
        return std::abs(pixel.r - r) < 40 && std::abs(pixel.g - g) < 40 &&
               std::abs(pixel.b - b) < 40;
    }
};

const engine::Color4F kRed{1, 0, 0, 1};
const engine::Color4F kBlue{0, 0, 1, 1};

TEST_F(Screenshot, ReadsTheWholeFrameOf1280By800) {
    showHalves(kRed, kBlue);
    EXPECT_EQ(engine::SceneManager::getInstance().getFrameSize(), engine::Size(1280, 800));
    const AndroidPlatform::Capture capture = AndroidPlatform::captureFrame("capture-test.png");
    EXPECT_EQ(capture.bytesRead, 4096000u);
    EXPECT_EQ(capture.path, dataDir() + "capture-test.png");
}

TEST_F(Screenshot, SavesAPictureWhoseTopRowIsTheScreensTopRowTwiceToTheSameFile) {
    showHalves(kRed, kBlue);
    const engine::Image first = takeAndLoad();
    ASSERT_EQ(first.getWidth(), 1280);
    ASSERT_EQ(first.getHeight(), 800);
    for (int x : {0, 640, 1279}) {
        EXPECT_TRUE(near(first.getPixel(x, 0), 255, 0, 0)) << "top row, x " << x;
        EXPECT_TRUE(near(first.getPixel(x, 799), 0, 0, 255)) << "bottom row, x " << x;
    }

    showHalves(kBlue, kRed);
    const engine::Image second = takeAndLoad();
    ASSERT_EQ(second.getWidth(), 1280);
    EXPECT_TRUE(near(second.getPixel(640, 0), 0, 0, 255));
    EXPECT_TRUE(near(second.getPixel(640, 799), 255, 0, 0));
}

}  // namespace
