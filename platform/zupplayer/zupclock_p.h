#ifndef ZUPCLOCK_P_H
#define ZUPCLOCK_P_H

// Media time for the player: a clock that runs from its last setting, and the source of "now"
// it runs against. Plain values; whoever holds one guards it.

#include <chrono>

/// Timestamps closer than this count as equal (one microsecond).
constexpr double kZupTimeEpsilon = 1e-6;

/// A clock in the ffplay sense: media time that runs at `speed` from the last set() while not
/// paused. The presenter keeps one on the time source; the sound decoder keeps another that it
/// sets from the samples the sink reads, and while sound plays that one is the master the
/// pictures follow (ZupPlayerCore::masterTimeLocked()).
struct ZupClock
{
    double pts = 0.0; ///< media time (s) at lastUpdated
    double lastUpdated = 0.0; ///< time source reading (s) of the last set()
    double speed = 1.0;
    bool paused = true;

    double get(double now) const { return paused ? pts : pts + (now - lastUpdated) * speed; }
    void set(double mediaTime, double now)
    {
        pts = mediaTime;
        lastUpdated = now;
    }
    void setPaused(bool p, double now)
    {
        set(get(now), now);
        paused = p;
    }
};

/// Where the clock's "now" comes from: the monotonic wall clock, or the manual test clock.
struct ZupTimeSource
{
    bool manual = false;
    double manualNow = 0.0;

    /// The monotonic wall clock in seconds, whatever the time source.
    static double steadySeconds()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    double now() const { return manual ? manualNow : steadySeconds(); }
};

#endif // ZUPCLOCK_P_H
