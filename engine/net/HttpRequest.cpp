/*
 * Makes requests through the engine's factory and stores the handler with its target, and the
 * write function with its pointer, as pairs.
 */
#include "engine/net/HttpRequest.h"

namespace engine {

HttpRequest* HttpRequest::create() {
    return engine::create<HttpRequest>();
}

void HttpRequest::setResponseCallback(ResponseCallback callback, Ref* target) {
    _callback = std::move(callback);
    _target.reset(target);
}

void HttpRequest::setWriteFunction(WriteFunction function, void* userPointer) {
    _writeFunction = function;
    _writePointer = userPointer;
}

}  // namespace engine
