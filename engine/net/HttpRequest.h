#pragma once
// One HTTP request for HttpClient. Reference-counted and made by create() (autoreleased);
// HttpClient::send retains the request until its response handler has run, so the caller
// need not keep it.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "engine/base/Ref.h"
#include "engine/net/HttpHeaders.h"

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest : public Ref {
public:
    enum class Type { GET };

    /// Runs on the main thread once the transfer is over (or failed). The response is valid
    /// only during the call; `response->getRequest()` is this request.
    using ResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;
    /// Called on the network thread for every chunk of the body: `size * nmemb` bytes at `ptr`,
    /// and the user pointer given with it. Answers the bytes consumed; anything less than
    /// `size * nmemb` aborts the transfer (it then fails with the client's error text).
    using WriteFunction = size_t (*)(void* ptr, size_t size, size_t nmemb, void* userp);
    /// Called on the network thread once per transfer with the status and header fields of
    /// the answer whose body follows (redirects already followed), and the write function's
    /// user pointer: before the first body chunk, or, for a transfer that completed without a
    /// body, before its outcome is handed over (not at all when it failed before any body
    /// byte). Answering false ends the transfer as a failure (with the status received); no
    /// body chunk reaches the write function then.
    using HeadersFunction = bool (*)(long status, const HttpHeaders& headers, void* userp);

    /// An autoreleased request.
    static HttpRequest* create();

    void setRequestType(Type type) { _type = type; }

    /// Full address, "http://" or "https://".
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    /// The handler; `target` (optional) is retained while the request lives, so an object
    /// whose member the handler calls stays alive until the response arrives.
    void setResponseCallback(ResponseCallback callback, Ref* target = nullptr);
    const ResponseCallback& getResponseCallback() const { return _callback; }

    /// Free pointer for the caller; not owned.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    /// When set, every body chunk goes to `function` (with `userPointer`, not owned) and the
    /// response's body stays empty. Null restores collecting the body.
    void setWriteFunction(WriteFunction function, void* userPointer);
    WriteFunction getWriteFunction() const { return _writeFunction; }
    void* getWritePointer() const { return _writePointer; }
    /// See HeadersFunction; null (the default) takes every answer.
    void setHeadersFunction(HeadersFunction function) { _headersFunction = function; }
    HeadersFunction getHeadersFunction() const { return _headersFunction; }

    /// Extra header fields sent with the request (e.g. "Range"), replacing earlier ones. Each
    /// must be valid (HttpHeaders::isValidField): HttpClient::send asserts it.
    void setHeaders(HttpHeaders headers) { _headers = std::move(headers); }
    const HttpHeaders& getHeaders() const { return _headers; }

protected:
    friend struct Factory;
    HttpRequest() = default;
    ~HttpRequest() override = default;

private:
    Type _type = Type::GET;
    std::string _url;
    ResponseCallback _callback;
    RefPtr<Ref> _target;
    void* _userData = nullptr;
    WriteFunction _writeFunction = nullptr;
    void* _writePointer = nullptr;
    HeadersFunction _headersFunction = nullptr;
    HttpHeaders _headers;
};

}  // namespace engine
