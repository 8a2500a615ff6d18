package android.content.res;

/**
 * Stand-in for the system's asset manager on a machine without Android: the app's packaged
 * assets are the files below {@code root}. The native asset-manager layer reads the field.
 */
public final class AssetManager {
    final String root;

    public AssetManager(String root) {
        this.root = root;
    }
}
