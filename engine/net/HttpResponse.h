#pragma once
// The outcome of one HttpRequest, handed to its response handler on the main thread.

#include <string>
#include <vector>

#include "engine/net/HttpHeaders.h"
#include "engine/net/HttpRequest.h"

namespace engine {

class HttpResponse {
public:
    /// `request` is retained for the life of the response.
    explicit HttpResponse(HttpRequest* request);

    HttpRequest* getRequest() const { return _request.get(); }
    /// True when the transfer completed and the status was 200 or 206 (a requested range).
    bool succeeded() const { return _succeeded; }
    /// The last HTTP status received; 0 when no response came (no connection, time limit
    /// before the headers).
    long getResponseCode() const { return _responseCode; }
    /// The header fields of the last answer (the one after every redirect); empty when none
    /// came.
    const HttpHeaders& getHeaders() const { return _headers; }
    /// The client's message when the transfer failed; empty when it completed.
    const std::string& getErrorText() const { return _errorText; }
    /// The collected body; empty when the request had a write function.
    std::string getBodyAsString() const { return std::string(_body.begin(), _body.end()); }

private:
    friend class HttpClient;  // fills it in
    RefPtr<HttpRequest> _request;
    bool _succeeded = false;
    long _responseCode = 0;
    std::string _errorText;
    HttpHeaders _headers;
    std::vector<char> _body;
};

}  // namespace engine
