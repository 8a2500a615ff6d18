#pragma once
// The app's sparkle looks, in one table: a game asks for a look by name and gets an explosion
// emitter set up for it.

#include <string>

#include "Classes/ui/ExplosionParticles.h"

enum class Sparkle {
    KeyRow,       // keytar: the emitter's own numbers (yellow, following the finger)
    WhiteKeyRow,  // drum, xylophone: the same in white
    Horn,         // tuba: white, slower and shorter, from a fixed point
    Chip,         // tic-tac-toe: a dropped chip, the winning chips
    Hit,          // whack-a-puppet: a hit puppet (the picture gives the colour)
    Heart,        // whack-a-puppet: a filled heart
};

/// The sparkle picture of most looks.
inline constexpr const char* SPARKLE_FILE = "commons/particles/partic02.png";

/// A new autoreleased, inactive emitter of the picture `file` with the numbers of `look`.
ExplosionParticles* makeSparkles(Sparkle look, const std::string& file = SPARKLE_FILE);
