// The RC network behind chipsim's `rc` device, on its own: the times at which
// the capacitor's voltage passes a threshold, worked out by hand from
// v(t) = vs + (v0 - vs) exp(-t / tau), i.e. t = tau ln((v0 - vs) / (vth - vs)).
#include "cRcNetwork.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using chipsim::TRcNetwork;

TRcNetwork Net(double r, double c, bool toVdd, double v0, double rs = 50) {
    TRcNetwork::TParts p;
    p.r = r;
    p.c = c;
    p.toVdd = toVdd;
    p.v0 = v0;
    p.rs = rs;
    return TRcNetwork(p);
}

struct TCrossCase {
    const char *what;
    double r, c;
    bool toVdd;
    double v0, threshold;
    double seconds; // by hand; negative: never
};

class RcCrossing : public ::testing::TestWithParam<TCrossCase> {};

TEST_P(RcCrossing, VoltagePassesTheThresholdWhenTheFormulaSays) {
    const TCrossCase &k = GetParam();
    const TRcNetwork net = Net(k.r, k.c, k.toVdd, k.v0);
    const double at = net.CrossingAt(k.threshold);
    if (k.seconds < 0) {
        EXPECT_EQ(at, TRcNetwork::Never);
        return;
    }
    EXPECT_NEAR(at, k.seconds, k.seconds * 1e-9);
    // Just before it the voltage is on the starting side, just after past it.
    EXPECT_EQ(net.VoltsAt(at * 0.999) > k.threshold, k.v0 > k.threshold);
    EXPECT_EQ(net.VoltsAt(at * 1.001) > k.threshold, k.v0 < k.threshold);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RcCrossing,
    ::testing::Values(
        // tau = 10k x 100n = 1 ms; 5 V down to 1 V: 1 ms x ln 5 = 1.6094379 ms.
        TCrossCase{"discharge to 1 V", 10e3, 100e-9, false, 5.0, 1.0, 1.6094379124e-3},
        // 5 V down to 2 V: 1 ms x ln 2.5 = 0.9162907 ms.
        TCrossCase{"discharge to 2 V", 10e3, 100e-9, false, 5.0, 2.0, 0.9162907319e-3},
        // R to Vdd, tau = 4.7k x 1u = 4.7 ms; 0 V up to 2 V: 4.7 ms x ln(5 / 3) = 2.4008804 ms.
        TCrossCase{"charge to 2 V through R", 4.7e3, 1e-6, true, 0.0, 2.0, 2.4008804317e-3},
        // Discharging, 0.5 V never rises to 1 V; 5 V never falls below 0 V.
        TCrossCase{"moving away", 10e3, 100e-9, false, 0.5, 1.0, -1},
        TCrossCase{"target short of it", 10e3, 100e-9, false, 5.0, 0.0, -1},
        // Charging through R to Vdd never passes 5 V (the target itself).
        TCrossCase{"the target", 10e3, 100e-9, true, 0.0, 5.0, -1}),
    [](const ::testing::TestParamInfo<TCrossCase> &i) { return std::to_string(i.index); });

// Driven, the capacitor follows the chip's level through rs with R in parallel:
// high from 0 V with rs 50 and R 10k to ground, the target is 5 x 10000 / 10050
// = 4.9751244 V and tau = 100n x (50 || 10k) = 4.9751244 us; 2 V is passed after
// tau ln(4.9751244 / 2.9751244) = 2.5580325 us.
TEST(RcNetwork, DrivenPinChargesThroughItsSeriesResistance) {
    TRcNetwork net = Net(10e3, 100e-9, false, 0.0);
    net.Change(0, true, true);
    EXPECT_NEAR(net.Target(), 4.9751243781, 1e-9);
    EXPECT_NEAR(net.Tau(), 4.9751243781e-6, 1e-15);
    EXPECT_NEAR(net.CrossingAt(2.0), 2.5580324628e-6, 1e-14);
    // Long after, it sits at the divider's voltage, not at 5 V.
    EXPECT_NEAR(net.VoltsAt(1e-3), 4.9751243781, 1e-9);
}

// A change mid-way starts a new exponential from the voltage reached: 5 V
// decaying through 10k with 100n for 1 ms is 5 / e = 1.8393972 V; driven low
// then (target 0 V, tau 4.9751244 us) it passes 1 V after tau ln 1.8393972 =
// 3.0320294 us more.
TEST(RcNetwork, ChangeStartsFromTheVoltageReached) {
    TRcNetwork net = Net(10e3, 100e-9, false, 5.0);
    net.Change(1e-3, true, false);
    EXPECT_NEAR(net.VoltsAt(1e-3), 1.8393972059, 1e-9);
    EXPECT_NEAR(net.Target(), 0.0, 1e-12);
    EXPECT_NEAR(net.CrossingAt(1.0), 1.0030320294e-3, 1e-12);
    // Let go again at once: the same voltage, now through R alone (tau 1 ms).
    net.Change(1e-3, false, false);
    EXPECT_NEAR(net.VoltsAt(1e-3), 1.8393972059, 1e-9);
    EXPECT_NEAR(net.Tau(), 1e-3, 1e-15);
}

TEST(RcNetwork, SiValuesAndWhatIsRefused) {
    const struct {
        const char *text;
        double value; // 0: refused
    } cases[] = {{"10k", 10e3}, {"4.7k", 4.7e3}, {"100n", 100e-9}, {"0.1u", 100e-9}, {"1M", 1e6},
                 {"220", 220},  {"22p", 22e-12}, {"", 0},          {"-1k", 0},       {"0", 0},
                 {"10x", 0},    {"k", 0},        {"10kk", 0},      {"1e400", 0}};
    for (const auto &c : cases) {
        double v = -1;
        const bool ok = chipsim::ParseSiValue(c.text, v);
        EXPECT_EQ(ok, c.value != 0) << c.text;
        if (c.value != 0) {
            EXPECT_NEAR(v, c.value, c.value * 1e-12) << c.text;
        }
    }
}

} // namespace
