package org.trel.app;

import android.content.res.AssetManager;

/** Stand-in for the app's analytics and asset access: records every call. */
public final class Platform {
    /** The directory served as the packaged assets; null answers no asset manager. */
    public static volatile String assetRoot;

    private Platform() {}

    public static void designEvent(String name, float value) {
        CallLog.record("Platform.designEvent", name, value);
    }

    public static void qualityEvent(String name, String message) {
        CallLog.record("Platform.qualityEvent", name, message);
    }

    public static void trackShowScreen(String screen) {
        CallLog.record("Platform.trackShowScreen", screen);
    }

    public static void trackEvent(String category, String action, String label, long value) {
        CallLog.record("Platform.trackEvent", category, action, label, value);
    }

    public static AssetManager getAssetManager() {
        CallLog.record("Platform.getAssetManager");
        String root = assetRoot;
        return root == null ? null : new AssetManager(root);
    }
}
