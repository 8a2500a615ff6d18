#pragma once
// The parents' settings (System's parentSettings) put to work in the app: the sound levels on
// the audio engine, and the downloads on the app's bundle service (AppBundles). GameApp applies
// them at launch, the settings screen after every change. Main thread.

class MediaBundles;
struct ParentSettings;

namespace AppSettings {

/// Applies System's parentSettings: ParentSettings::applySound, then applyDownloads to the
/// app's bundle service when there is one.
void apply();
/// Gives `bundles` the downloads part of `settings`: automatic downloads, a child's tap and the
/// chosen cache limit (MediaBundles::setDownloadChoices).
void applyDownloads(const ParentSettings& settings, MediaBundles& bundles);

}  // namespace AppSettings
