#pragma once
// Receives the messages of the in-app browser's page (BrowserActivity.handleMessage), on the
// main thread. The one instance belongs to the Android binding and is reached as System's
// webDelegate.
//
//   "home"          closes the browser, then shows the home screen at once, without the
//                   transition: the navigation ids stay as they were
//   anything else   nothing

class WebDelegate {
public:
    WebDelegate() = default;
    WebDelegate(const WebDelegate&) = delete;
    WebDelegate& operator=(const WebDelegate&) = delete;

    /// `text`: the message, NUL-terminated UTF-8.
    virtual void handleMessage(const char* text);
    virtual ~WebDelegate();
};
