/*
 * Draws nodes into a texture between begin and end, and shows that texture through a sprite of its
 * own. Drawing redirects the shared Renderer by pushing the texture as its target, and end pops it
 * again. Without a renderer, begin leaves _drawing false, which turns the calls that follow into
 * no-ops.
 */
#include "engine/render/RenderTexture.h"

#include "engine/base/Assert.h"

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneManager.h"

namespace engine {

RenderTexture::~RenderTexture() = default;

RenderTexture* RenderTexture::create(int width, int height) {
    return engine::create<RenderTexture>(width, height);
}

bool RenderTexture::init(int width, int height) {
    if (!Node::init() || width <= 0 || height <= 0) return false;
    const float factor = SceneManager::getInstance().getContentScaleFactor();
    // With a factor of 2, 100 × 50 units make a 200 × 100 pixel target, and the sprite's scale of
    // 0.5 brings it back to 100 × 50 units. Fractions of a pixel are cut off.
    Texture2D* texture =
        Texture2D::createRenderTarget(int(float(width) * factor), int(float(height) * factor));
    _sprite = Sprite::createWithTexture(texture);
    _sprite->setAnchorPoint(Vec2());
    _sprite->setScale(1.f / factor);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Size(float(width), float(height)));
    return true;
}

void RenderTexture::prepareTarget() {
    Texture2D* texture = _sprite->getTexture();
    Renderer* renderer = Renderer::getInstance();
    if (!renderer || !texture->getNativeTexture()) return;
    // A texture just made on the renderer holds garbage: start transparent.
    if (texture->takeRecreatedFlag()) {
        // The push and pop are balanced, so this also works in the middle of a frame or of another
        // target's drawing.
        renderer->pushTarget(texture, _contentSize);
        renderer->clearTarget(Color4F{0.f, 0.f, 0.f, 0.f});
        renderer->popTarget();
    }
}

void RenderTexture::begin() {
    ENGINE_ASSERT(!_drawing, "RenderTexture: begin twice without end");
    Renderer* renderer = Renderer::getInstance();
    if (!renderer) return;  // nothing to draw with (tests without a renderer)
    prepareTarget();
    renderer->pushTarget(_sprite->getTexture(), _contentSize);
    _drawing = true;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    if (_drawing) Renderer::getInstance()->clearTarget(Color4F{r, g, b, a});
}

void RenderTexture::visitNode(Node* node) {
    if (!_drawing || !node) return;
    node->visit(*Renderer::getInstance(), AffineTransform::identity());
}

void RenderTexture::end() {
    if (!_drawing) return;
    Renderer::getInstance()->popTarget();
    _drawing = false;
}

void RenderTexture::clear(float r, float g, float b, float a) {
    if (_drawing) {
        Renderer::getInstance()->clearTarget(Color4F{r, g, b, a});
        return;
    }
    beginWithClear(r, g, b, a);
    end();
}

// Returns an empty vector without a renderer. Preparing first makes a newly made texture read as
// transparent.
std::vector<uint8_t> RenderTexture::readPixels() {
    Renderer* renderer = Renderer::getInstance();
    if (!renderer) return {};
    prepareTarget();
    return renderer->readTargetPixels(_sprite->getTexture());
}

void RenderTexture::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    if (!_visible) return;
    prepareTarget();
    // The picture is faded and tinted like the node that shows it.
    _sprite->setOpacity(getDisplayedOpacity());
    _sprite->setColor(getDisplayedColor());
    // The sprite is not a child, so its place, opacity and colour have to be handed to it on each
    // visit.
    _sprite->visit(renderer, getNodeToParentTransform().then(parentToWorld));
}

}  // namespace engine
