/*
 * Checks the easing curves as plain functions from progress to eased progress, calling ease()
 * directly without a node or a running action. Two parameterised suites share the method: one
 * tests the end points of the curves, the other known values in between. A last test checks that
 * an easing takes its duration from the action it wraps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Ref.h"

namespace engine {
namespace {

struct EaseCase {
    // Becomes part of the test's name, so it must be unique in its suite and made of letters,
    // digits or underscores.
    const char* name;
    // A factory instead of a finished action, so each test builds its own easing and no counted
    // object is shared between tests.
    std::function<ActionEase*(ActionInterval*)> make;
};

// One retained easing over a 1 s delay, so only the curve matters.
RefPtr<ActionEase> makeEase(const EaseCase& c) {
    return RefPtr<ActionEase>(c.make(DelayTime::create(1.f)));
}

class EaseCurveTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseCurveTest, StartsAtZeroAndEndsAtOne) {
    const RefPtr<ActionEase> ease = makeEase(GetParam());
    // A curve off 0 or 1 at its ends would make an eased action jump at its start or miss its
    // target. The exponential needs care here: 2^(10(t - 1)) - 0.001 alone gives 0.999 at t = 1.
    EXPECT_FLOAT_EQ(ease->ease(0.f), 0.f);
    EXPECT_FLOAT_EQ(ease->ease(1.f), 1.f);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, EaseCurveTest,
    ::testing::Values(
        EaseCase{"in2", [](ActionInterval* a) { return EaseIn::create(a, 2.f); }},
        EaseCase{"in3", [](ActionInterval* a) { return EaseIn::create(a, 3.f); }},
        EaseCase{"out2", [](ActionInterval* a) { return EaseOut::create(a, 2.f); }},
        EaseCase{"inOut2", [](ActionInterval* a) { return EaseInOut::create(a, 2.f); }},
        EaseCase{"inOut5", [](ActionInterval* a) { return EaseInOut::create(a, 5.f); }},
        EaseCase{"elasticIn", [](ActionInterval* a) { return EaseElasticIn::create(a); }},
        EaseCase{"elasticOut", [](ActionInterval* a) { return EaseElasticOut::create(a); }},
        EaseCase{"elasticOutPeriod",
                 [](ActionInterval* a) { return EaseElasticOut::create(a, 0.45f); }},
        EaseCase{"exponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct MidCase {
    const char* name;
    std::function<ActionEase*(ActionInterval*)> make;
    float t, expected;
};

class EaseMidValueTest : public ::testing::TestWithParam<MidCase> {};

TEST_P(EaseMidValueTest, MatchesTheRateFormula) {
    const MidCase& c = GetParam();
    const RefPtr<ActionEase> ease(c.make(DelayTime::create(1.f)));
    EXPECT_NEAR(ease->ease(c.t), c.expected, 1e-5f);
}

// EaseIn is t^rate, so 0.5^3 = 0.125, and EaseOut is t^(1/rate). EaseInOut gives (2t)^rate / 2 in
// the first half, so 0.5^3 / 2 = 0.0625 at 0.25, and the mirrored 1 - 0.0625 at 0.75. Elastic out
// at 0.5 adds 2^-5 times a sine of 0.5, which is 0.015625; elastic in is its mirror image, 1 -
// 1.015625. The exponential gives 2^-5 - 0.001 = 0.03025.
INSTANTIATE_TEST_SUITE_P(
    Values, EaseMidValueTest,
    ::testing::Values(
        MidCase{"inSquare", [](ActionInterval* a) { return EaseIn::create(a, 2.f); }, 0.5f, 0.25f},
        MidCase{"inCube", [](ActionInterval* a) { return EaseIn::create(a, 3.f); }, 0.5f, 0.125f},
        MidCase{"outSquareRoot", [](ActionInterval* a) { return EaseOut::create(a, 2.f); }, 0.5f,
                0.70710678f},
        MidCase{"inOutMiddle", [](ActionInterval* a) { return EaseInOut::create(a, 3.f); }, 0.5f,
                0.5f},
        MidCase{"inOutFirstHalf", [](ActionInterval* a) { return EaseInOut::create(a, 3.f); },
                0.25f, 0.0625f},
        MidCase{"inOutSecondHalf", [](ActionInterval* a) { return EaseInOut::create(a, 3.f); },
                0.75f, 0.9375f},
        // Period 0.3 by default: overshoots 1 by 2^-5 at half time, by 1/8 at t = 0.2.
        MidCase{"elasticOutHalf", [](ActionInterval* a) { return EaseElasticOut::create(a); }, 0.5f,
                1.015625f},
        MidCase{"elasticOutEarly", [](ActionInterval* a) { return EaseElasticOut::create(a); },
                0.2f, 1.125f},
        MidCase{"elasticInHalf", [](ActionInterval* a) { return EaseElasticIn::create(a); }, 0.5f,
                -0.015625f},
        MidCase{"exponentialInHalf", [](ActionInterval* a) { return EaseExponentialIn::create(a); },
                0.5f, 0.03025f}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ActionEase, LastsAsLongAsItsInnerAction) {
    const RefPtr<ActionEase> ease(EaseIn::create(DelayTime::create(0.75f), 2.f));
    EXPECT_FLOAT_EQ(ease->getDuration(), 0.75f);
}

}  // namespace
}  // namespace engine
