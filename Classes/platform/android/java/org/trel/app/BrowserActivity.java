package org.trel.app;

/** Stand-in for the in-app browser screen: records closing, and passes page messages on. */
public final class BrowserActivity {
    public static void closeWebView() {
        CallLog.record("BrowserActivity.closeWebView");
    }

    /** A message of the shown page, for the app. */
    public native void handleMessage(String message);

    /** Delivers a page message on a Java thread of its own, as a browser's bridge does. */
    public static void deliverOnJavaThread(String message) throws InterruptedException {
        Thread bridge = new Thread(() -> new BrowserActivity().handleMessage(message), "browser-bridge");
        bridge.start();
        bridge.join();
    }
}
