// The bitmap-font reader on arbitrary ".fnt" text, with the packaged fonts' page pictures
// beside it: every input gives a font or null, and a font answers for every character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/AutoreleasePool.h"
#include "engine/render/BitmapFont.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initHeadless();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto font = engine::BitmapFont::parse(text, fuzz::assetsDir() + "fonts/")) {
        for (uint32_t c = 0; c < 128; ++c)
            if (const engine::BitmapFont::Char* glyph = font->findChar(c)) (void)font->getPage(glyph->page);
        (void)font->getKerning('A', 'V');
    }
    engine::AutoreleasePool::getInstance().clear();
    fuzz::forgetPictures();
    return 0;
}
