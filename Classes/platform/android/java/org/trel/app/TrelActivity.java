package org.trel.app;

/**
 * Stand-in for the app's main activity: the services the native side asks for (recorded),
 * and the native side of the activity's surface, which a test drives as the system would:
 * frames on the thread that owns the surface (the engine's main thread), touches and the back
 * key from the UI thread, pause and resume.
 */
public final class TrelActivity {
    static {
        System.loadLibrary("trel");
    }

    /** What isConnected answers. */
    public static volatile boolean connected = true;

    private TrelActivity() {}

    // --- Called by the native side -------------------------------------------------------
    public static boolean isConnected() {
        CallLog.record("TrelActivity.isConnected");
        return connected;
    }

    public static void toBackground() {
        CallLog.record("TrelActivity.toBackground");
    }

    public static void playVideo(String pathOrAddress) {
        CallLog.record("TrelActivity.playVideo", pathOrAddress);
    }

    public static void openURL(String address) {
        CallLog.record("TrelActivity.openURL", address);
    }

    public static void openWebView(String address) {
        CallLog.record("TrelActivity.openWebView", address);
    }

    public static void saveToGallery(String path) {
        CallLog.record("TrelActivity.saveToGallery", path);
    }

    // --- The surface's native side -----------------------------------------------------------
    /** The surface exists (width × height pixels): the first call starts the app. */
    static native void nativeInit(int width, int height, String assetRoot, String writableDir);
    /** Draws one frame (the surface's renderer calls it once per display refresh). */
    static native void nativeRender();
    /** Touch phases in pixels of the surface, origin at its top left. */
    static native void nativeTouchesBegin(int id, float x, float y);
    static native void nativeTouchesMove(int id, float x, float y);
    static native void nativeTouchesEnd(int id, float x, float y);
    static native void nativeTouchesCancel(int id, float x, float y);
    /** The back key was released. */
    static native void nativeBackKey();
    static native void nativeOnPause();
    static native void nativeOnResume();

    /** The surface is created: starts the app on the calling (renderer) thread. */
    public static void surfaceCreated(int width, int height, String assetRoot, String writableDir) {
        nativeInit(width, height, assetRoot, writableDir);
    }

    /** The renderer draws `count` frames on the calling thread. */
    public static void renderFrames(int count) {
        for (int i = 0; i < count; ++i) nativeRender();
    }

    /** A tap (down, then up) at a pixel, from the UI thread. */
    public static void tapOnUiThread(float x, float y) throws InterruptedException {
        onUiThread(() -> {
            nativeTouchesBegin(0, x, y);
            nativeTouchesEnd(0, x, y);
        });
    }

    public static void backKeyOnUiThread() throws InterruptedException {
        onUiThread(TrelActivity::nativeBackKey);
    }

    public static void pauseOnUiThread() throws InterruptedException {
        onUiThread(TrelActivity::nativeOnPause);
    }

    public static void resumeOnUiThread() throws InterruptedException {
        onUiThread(TrelActivity::nativeOnResume);
    }

    private static void onUiThread(Runnable work) throws InterruptedException {
        Thread ui = new Thread(work, "ui");
        ui.start();
        ui.join();
    }
}
