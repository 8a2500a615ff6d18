/*
 * Ties a response to its request; HttpClient fills the rest.
 */
#include "engine/net/HttpResponse.h"

namespace engine {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {}

}  // namespace engine
