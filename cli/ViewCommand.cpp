// view: the waveform peaks of a range, as a small chart or as CSV.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Session.h"

namespace trell {

namespace {

constexpr int kBarWidth = 24;

std::string Bar(unsigned peak, bool clipped, bool leftward) {
    // Adding half of 32768 rounds to the nearest cell. A peak of 16384 gives 12 of 24 cells, 32768
    // fills the bar, and anything below 683 draws nothing. Peaks up to 32768 fit the width.
    const int n = static_cast<int>((peak * kBarWidth + 16384) / 32768);
    std::string bar(static_cast<size_t>(kBarWidth - n), ' ');
    std::string fill(static_cast<size_t>(n), '#');
    if (clipped && n > 0) {
        // The mark goes on the outer end of the bar, which is the first character when the bar
        // grows to the left.
        fill[leftward ? 0 : fill.size() - 1] = '!';
    }
    return leftward ? bar + fill : fill + bar;
}

}  // namespace

int RunView(const Options& options) {
    Session session(options);
    CCDTime start, end;
    if (int rc = session.OpenRange(options.range, start, end)) {
        return rc;
    }
    int32_t first = 0, last = 0;
    start.GetTime(first);
    end.GetTime(last);
    // The engine spreads the points over the range's blocks: each point needs one at least.
    if (options.points > static_cast<uint32_t>(last - first)) {
        return UsageFailure("--points " + std::to_string(options.points) + ": the range " +
                            start.Text() + " to " + end.Text() + " has " +
                            std::to_string(last - first) + " blocks, at most one point each");
    }
    CEngine& engine = session.Engine();
    engine.SetCDDataTranslationParams(MixStereo, options.format.amplify, 44100, 16, 0);
    session.Drive().PresyncOn();
    session.Drive().SetFirstReadCheck(1);

    // The elements start zeroed, so a point the engine never reached lacks ViewFilled and is
    // skipped when printing.
    std::vector<_Viewdata> points(options.points);
    BeginActivity(EngineActivity("Reading", engine, start, end), !options.quiet);
    // The error is kept until after the loop, so that points read before a failure or an interrupt
    // are still printed.
    const CZylErr err = engine.GetViewData(start, end, points.data(), options.points);
    EndActivity();

    if (options.csv) {
        std::printf("point,time,left,right,left_clipped,right_clipped\n");
    }
    const int64_t span = last - first;
    for (uint32_t p = 0; p < options.points; ++p) {
        const _Viewdata& v = points[p];
        if ((v.flags & ViewFilled) == 0) {
            continue;
        }
        CCDTime at;
        // Each point is labelled with the block where its share begins: with first 300, span 1000
        // and 4 points, point 3 is at 1050. The 64-bit span keeps the product from overflowing.
        at.SetTime(static_cast<int32_t>(first + span * p / options.points));
        // One word holds both peaks, left in the high half: 0x40002000 is 16384 left and 8192
        // right.
        const unsigned left = v.peaks >> 16;
        const unsigned right = v.peaks & 0xFFFF;
        const bool clipLeft = (v.flags & ViewClipLeft) != 0;
        const bool clipRight = (v.flags & ViewClipRight) != 0;
        if (options.csv) {
            std::printf("%u,%s,%u,%u,%d,%d\n", p, at.Text(), left, right, clipLeft ? 1 : 0,
                        clipRight ? 1 : 0);
        } else {
            std::printf("%s %5u %s|%s %-5u\n", at.Text(), left, Bar(left, clipLeft, true).c_str(),
                        Bar(right, clipRight, false).c_str(), right);
        }
    }
    if (err) {
        return session.Fail(err);
    }
    // An interrupt can end the reading without an error, so it is tested separately.
    return Interrupted() ? ExitEngineError : ExitOk;
}

}  // namespace trell
