// WhackAPuppetScene::Progression: the adaptive pace of whack-a-puppet.
#include <algorithm>
#include <cstdlib>

#include "Classes/games/puppets/WhackAPuppetScene.h"

using Progression = WhackAPuppetScene::Progression;

// Waves and stages are settled here, at the next spawn, not at the hit that completed them.
float Progression::getTimeToSpawn() {
    spawnedInStage += 1;
    if (whackedInWave >= puppetsPerWave) {
        // Hits after a wave's last one and before this action do not carry over.
        whackedInWave = 0;
        wavesDone += 1;
    }
    if (wavesDone >= wavesPerStage) {
        // Asked before the counters below are cleared; the increment at the top keeps the divisor
        // in playedWell above zero.
        interval = playedWell() ? std::max(minInterval, interval - intervalStep)
                                : std::min(maxInterval, interval + intervalStep);
        wavesDone = 0;
        spawnedInStage = 0;
        whackedInWave = 0;
        whackedInStage = 0;
    }
    // drand48 lies in [0, 1), so the delay may be zero but stays below interval.
    return static_cast<float>(drand48()) * interval;
}

void Progression::puppetWhacked() {
    whackedInWave += 1;
    whackedInStage += 1;
}

// Looks one hit ahead, so ask before puppetWhacked. Equality makes it true once per wave: with
// puppetsPerWave 5, at 4 hits but not at 5.
bool Progression::willWaveEnd() const { return puppetsPerWave == whackedInWave + 1; }

bool Progression::willStageEnd() const { return willWaveEnd() && wavesPerStage == wavesDone + 1; }

bool Progression::playedWell() const {
    return static_cast<float>(whackedInStage) / static_cast<float>(spawnedInStage) > wellPlayedRatio;
}

float Progression::getWaveProgress() const {
    return std::min(1.f, static_cast<float>(whackedInWave) / static_cast<float>(wavesPerStage));
}
