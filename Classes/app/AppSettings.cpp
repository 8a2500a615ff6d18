/*
 * Passes the stored parents' settings on to the audio engine and the bundle service.
 */
#include "Classes/app/AppSettings.h"

#include "Classes/app/AppBundles.h"
#include "Classes/bundles/MediaBundles.h"
#include "Classes/system/ParentSettings.h"
#include "Classes/system/System.h"

namespace AppSettings {

void apply() {
    const ParentSettings& settings = System::getInstance()->parentSettings;
    settings.applySound();
    // Sound is applied even without a bundle service; download choices made then reach a later
    // service only through another call.
    if (MediaBundles* bundles = AppBundles::get()) applyDownloads(settings, *bundles);
}

void applyDownloads(const ParentSettings& settings, MediaBundles& bundles) {
    bundles.setDownloadChoices({.automatic = settings.autoDownloads,
                                .onTap = settings.tapDownloads,
                                .cacheLimit = settings.maxCacheSize});
}

}  // namespace AppSettings
