#include "cmn/meters/FftAnalyser.h"
#include "cmn/meters/LevelMeterTimeline.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
/** The polyline through the points with its corners rounded as the timeline rounds them. */
juce::Path roundedPolyline (std::vector<juce::Point<float>> points)
{
    juce::Path path;
    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    cmn::roundPathCorners (path, 10.0f, (int) points.size());
    return path;
}

/** A timeline with a settable level and clock. */
struct Fixture
{
    double nowMs;
    float level = -12.0f;
    cmn::LevelMeterTimeline timeline { [this] { return level; }, [this] { return nowMs; } };

    explicit Fixture (double startMs = 5000.0) : nowMs (startMs)
    {
        // 108 dB over 216 pixels: 2 pixels per dB, -96 dB at y = 216.
        timeline.setArea ({ 0, 0, 200, 216 }, { -96.0f, 12.0f });
    }

    juce::Path sampleAt (double ms, float db)
    {
        nowMs = ms;
        level = db;
        return timeline.getPath();
    }
};
} // namespace

TEST (LevelMeterTimeline, FirstCallIsEmptyThenACurveFollows)
{
    Fixture f;
    EXPECT_TRUE (f.timeline.getPath().isEmpty());
    f.nowMs += 3.9;
    EXPECT_TRUE (f.timeline.getPath().isEmpty());
    f.nowMs += 0.1;
    EXPECT_FALSE (f.timeline.getPath().isEmpty());
}

TEST (LevelMeterTimeline, OlderSamplesMoveRightAt250PixelsPerSecond)
{
    // A day and a half of uptime, where seconds in single precision would be 8 ms coarse.
    for (const auto startMs : { 5000.0, 1.3e8 })
    {
        Fixture f (startMs);
        f.timeline.getPath();
        f.sampleAt (startMs + 4, -12.0f);
        // Newest at the left edge; the sample 0.1 s old 25 pixels to the right; then to the edge.
        EXPECT_EQ (f.sampleAt (startMs + 104, 0.0f), roundedPolyline ({ { 0, 24 }, { 25, 48 }, { 200, 48 } }))
            << startMs;
    }
}

TEST (LevelMeterTimeline, ConstantLevelIsOneLineAndLowLevelsLeaveTheArea)
{
    struct Row
    {
        float db;
        float y;
    };
    for (const auto row : { Row { -12.0f, 48.0f }, Row { -100.0f, 224.0f } })
    {
        Fixture f;
        f.timeline.getPath();
        juce::Path path;
        for (int i = 1; i <= 20; ++i)
            path = f.sampleAt (5000.0 + 10 * i, row.db);
        EXPECT_EQ (path, roundedPolyline ({ { 0, row.y }, { 200, row.y } })) << row.db;
    }
}

TEST (LevelMeterTimeline, EmptyAreaOrRangeDrawsNothing)
{
    Fixture f;
    f.timeline.setArea ({ 0, 0, 0, 100 }, { -96.0f, 12.0f });
    f.timeline.getPath();
    EXPECT_TRUE (f.sampleAt (5010, 0).isEmpty());
    f.timeline.setArea ({ 0, 0, 100, 100 }, { 0.0f, 0.0f });
    EXPECT_TRUE (f.sampleAt (5020, 0).isEmpty());

    // The first call only starts the clock; the second would rebuild.
    double nowMs = 1000.0;
    cmn::LevelMeterTimeline noSource ({}, [&nowMs] { return nowMs; });
    noSource.setArea ({ 0, 0, 100, 100 }, { -96.0f, 12.0f });
    EXPECT_TRUE (noSource.getPath().isEmpty());
    nowMs += 10.0;
    EXPECT_TRUE (noSource.getPath().isEmpty());
}

TEST (LevelMeterTimeline, CapacityGrowsWithTheWidthOnly)
{
    Fixture f;
    EXPECT_EQ (f.timeline.getCapacity(), 200);
    f.timeline.setArea ({ 0, 0, 100, 216 }, { -96.0f, 12.0f });
    EXPECT_EQ (f.timeline.getCapacity(), 200);

    // New entries copy the oldest sample, which for a fresh timeline has no time and ends the walk.
    f.timeline.setArea ({ 0, 0, 300, 216 }, { -96.0f, 12.0f });
    EXPECT_EQ (f.timeline.getCapacity(), 300);
    f.timeline.getPath();
    EXPECT_EQ (f.sampleAt (5010, 0.0f), roundedPolyline ({ { 0, 24 }, { 300, 24 } }));
}

TEST (LevelMeterTimeline, LevelsThatAreNotFiniteDrawAsSilence)
{
    for (const auto db : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
    {
        Fixture f;
        f.timeline.getPath();
        // -100 dB, 4 dB below the range: 8 pixels below the area.
        EXPECT_EQ (f.sampleAt (5010.0, db), roundedPolyline ({ { 0, 224 }, { 200, 224 } })) << db;
    }
}
