#pragma once
// The app's bundle service: MediaBundles over the platform that System holds, with the site
// "BundlesSite". GameApp makes it after System::init and drops it before System::destroy; the
// screens reach it here, everything else through System::bundleDirectories().

class BundleEnvironment;
class MediaBundles;

namespace AppBundles {

/// Builds the environment over System's platform and the service, and makes the service
/// System's bundle directories. Reads "MaxCacheSize", "BundlesSite" and "MaxDownloadTimeMs";
/// configuration errors propagate (std::runtime_error). A service made earlier is dropped
/// first.
void create();
/// Drops the service (its worker stopped and joined) and clears System's bundle directories;
/// nothing happens when there is none.
void destroy();
/// The service; null before create() and after destroy().
MediaBundles* get();
/// The environment over System's platform, for another service beside the app's one (tests);
/// valid between create() and destroy().
BundleEnvironment& environment();

}  // namespace AppBundles
