#pragma once
#include <string>

#include "Classes/ui/TrelParticles.h"

/// An emitter whose numbers live in a writable parameter record `Params` (with `emitPeriod`
/// in seconds and `emitAmount` particles per emission).
template <class Params>
class TunedParticles : public TrelParticles {
public:
    /// The parameters, writable; changes apply to particles emitted afterwards.
    Params* getParams() { return &params; }

protected:
    TunedParticles() = default;
    /// A new autoreleased, inactive emitter E of the picture `file` (E befriends this class).
    template <class E>
    static E* createWith(const std::string& file) {
        return engine::create<E>(file);
    }

    float getEmitPeriod() override { return params.emitPeriod; }
    float getEmitAmount() override { return static_cast<float>(params.emitAmount); }

    Params params;
};
