package org.trel.app;

import android.content.res.AssetManager;

/** Methods the binding calls, each recorded and then failing with an exception. */
public final class Throwing {
    private Throwing() {}

    public static boolean isConnected() {
        CallLog.record("Throwing.isConnected");
        throw new IllegalStateException("no connectivity service");
    }

    public static void playVideo(String pathOrAddress) {
        CallLog.record("Throwing.playVideo", pathOrAddress);
        throw new IllegalStateException("no player");
    }

    public static void trackEvent(String category, String action, String label, long value) {
        CallLog.record("Throwing.trackEvent", category, action, label, value);
        throw new IllegalStateException("no analytics");
    }

    public static AssetManager getAssetManager() {
        CallLog.record("Throwing.getAssetManager");
        throw new IllegalStateException("no assets");
    }
}
