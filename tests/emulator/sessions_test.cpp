// Discs of two sessions (Enhanced CDs: the music first, a data track in a second session): the
// table of contents and its session information, and reads around the gap between the sessions.
#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

const emu::DiscLayout& Extra() {
    static std::shared_ptr<emu::Disc> d = emu::MakeDemoDisc(emu::DemoKind::Extra);
    return d->Layout();
}

// READ TOC with the format in byte 9's top bits (SCSI-2 drives) or in byte 2 (MMC drives).
std::vector<uint8_t> SessionInfo(bool mmc, bool msf = false) {
    std::vector<uint8_t> cdb = ReadToc(804, 0, msf);
    if (mmc)
        cdb[2] = 1;
    else
        cdb[9] = 0x40;
    return cdb;
}

TEST(Sessions, EnhancedCdLayout) {
    const emu::DiscLayout& l = Extra();
    ASSERT_EQ(l.tracks.size(), 8u);
    EXPECT_EQ(l.LastSession(), 2);
    const emu::DiscTrack& data = l.tracks.back();
    EXPECT_TRUE(data.data);
    EXPECT_EQ(data.session, 2);
    ASSERT_EQ(l.sessionLeadOuts.size(), 1u);
    EXPECT_EQ(l.SessionLeadOut(1), l.sessionLeadOuts[0]);
    EXPECT_EQ(data.start - l.SessionLeadOut(1), emu::kSessionGapBlocks);
    EXPECT_EQ(l.SessionLeadOut(2), l.leadOut);
    // The music is the same as on the one-session disc.
    auto audio = emu::MakeDemoDisc(emu::DemoKind::Audio);
    EXPECT_EQ(l.SessionLeadOut(1), audio->Layout().leadOut);
    for (int32_t block : {l.SessionLeadOut(1), data.start - 1})
        EXPECT_EQ(l.TrackOf(block), nullptr) << block;
    EXPECT_EQ(l.TrackOf(l.SessionLeadOut(1) - 1), &l.tracks[6]);
    EXPECT_EQ(l.TrackOf(data.start), &data);
}

TEST(Sessions, ReadTocSessionInformationNamesTheLastSessionsFirstTrack) {
    struct Case {
        const char* drive;
        bool mmc;
        uint8_t lastSession;
        uint8_t track;
        int32_t start;
        uint8_t control;
    };
    const emu::DiscLayout& l = Extra();
    const Case cases[] = {
        {"sony561:demo", false, 1, 1, 0, 0x10},
        {"mmc:demo", true, 1, 1, 0, 0x10},
        {"sony561:demo-mixed", false, 1, 1, 0, 0x14},
        {"sony561:demo-extra", false, 2, 8, l.tracks.back().start, 0x14},
        {"toshiba3401:demo-extra", false, 2, 8, l.tracks.back().start, 0x14},
        {"mmc:demo-extra", true, 2, 8, l.tracks.back().start, 0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        Drive d(c.drive);
        Result r = d.In(SessionInfo(c.mmc), 804);
        ASSERT_TRUE(r.Good()) << r.Sense();
        ASSERT_EQ(r.data.size(), 12u);
        EXPECT_EQ(r.data[1], 10);  // data length
        EXPECT_EQ(r.data[2], 1);   // first session
        EXPECT_EQ(r.data[3], c.lastSession);
        EXPECT_EQ(r.data[5], c.control);
        EXPECT_EQ(r.data[6], c.track);
        EXPECT_EQ(static_cast<int32_t>(Be32(r.data.data() + 8)), c.start);
    }
    // In MSF form: 11400 blocks after the music plus the two seconds before block 0.
    Drive d("sony561:demo-extra");
    Result r = d.In(SessionInfo(false, true), 804);
    ASSERT_TRUE(r.Good());
    auto msf = Msf(l.tracks.back().start);
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin() + 9, r.data.end()), msf);
}

TEST(Sessions, TableOfContentsListsEveryTrackAndTheLastLeadOut) {
    Drive d("sony561:demo-extra");
    Result r = d.In(ReadToc(804), 804);
    ASSERT_TRUE(r.Good());
    const emu::DiscLayout& l = Extra();
    EXPECT_EQ(r.data[2], 1);
    EXPECT_EQ(r.data[3], 8);
    ASSERT_EQ(r.data.size(), 4u + 9 * 8);
    const uint8_t* data = r.data.data() + 4 + 7 * 8;
    EXPECT_EQ(data[1], 0x14);
    EXPECT_EQ(static_cast<int32_t>(Be32(data + 4)), l.tracks.back().start);
    const uint8_t* leadOut = data + 8;
    EXPECT_EQ(leadOut[2], 0xAA);
    EXPECT_EQ(static_cast<int32_t>(Be32(leadOut + 4)), l.leadOut);
}

TEST(Sessions, ReadsStopAtTheFirstSessionsLeadOut) {
    const emu::DiscLayout& l = Extra();
    const int32_t end = l.SessionLeadOut(1);
    const int32_t data = l.tracks.back().start;
    auto disc = emu::MakeDemoDisc(emu::DemoKind::Extra);
    // The music up to the end of the first session reads as on the one-session disc.
    Drive sony("sony561:demo-extra");
    Result r = sony.In(SonyRead(end - 10, 10), 10 * 2352);
    ASSERT_TRUE(r.Good()) << r.Sense();
    EXPECT_EQ(r.data, DiscBytes(*disc, int64_t{end - 10} * 588, 10 * 588));
    // Into the gap, inside it, and from it into the data track: out of range.
    EXPECT_EQ(sony.In(SonyRead(end - 5, 10), 10 * 2352).Sense(), "5/21");
    EXPECT_EQ(sony.In(SonyRead(end + 100, 10), 10 * 2352).Sense(), "5/21");
    Drive mmc("mmc:demo-extra");
    EXPECT_EQ(mmc.In(ReadCd(static_cast<uint32_t>(end - 5), 10), 10 * 2352).Sense(), "5/21");
    EXPECT_EQ(mmc.In(ReadCd(static_cast<uint32_t>(data - 5), 10, 0, 0xF8), 10 * 2352).Sense(),
              "5/21");
    // The data track of the second session reads as data.
    Result sector = mmc.In(ReadCd(static_cast<uint32_t>(data), 2, 2), 2 * 2048);
    ASSERT_TRUE(sector.Good()) << sector.Sense();
    EXPECT_EQ(std::string(sector.data.begin(), sector.data.begin() + 26),
              "TRELL DEMO DISC DATA BLOCK");
    // The Yamaha drive fails on the block before the first session's lead-out as on any other.
    Drive yamaha("yamaha100:demo-extra");
    EXPECT_TRUE(yamaha.In(SonyRead(end - 11, 10), 23520).Good());
    EXPECT_EQ(yamaha.In(SonyRead(end - 10, 10), 23520).Sense(), "5/63");
}

// A disc source that fills its recorded blocks with 0xAB and fails when asked for anything else.
class StrictDisc : public emu::Disc {
  public:
    explicit StrictDisc(bool twoSessions) {
        layout_.tracks.push_back({1, 0, false});
        layout_.leadOut = 100;
        if (twoSessions) {
            layout_.sessionLeadOuts.push_back(100);
            layout_.tracks.push_back({2, 100 + emu::kSessionGapBlocks, true, 0, 2});
            layout_.leadOut = 200 + emu::kSessionGapBlocks;
        }
    }
    const emu::DiscLayout& Layout() const override { return layout_; }
    bool ReadFrames(int64_t frame, uint32_t frames, uint8_t* out,
                    std::string& error) const override {
        const int64_t end = frame + frames;
        const bool inFirst = frame >= 0 && end <= 100 * 588;
        const bool inSecond = layout_.tracks.size() == 2 &&
                              frame >= int64_t{layout_.tracks[1].start} * 588 &&
                              end <= int64_t{layout_.leadOut} * 588;
        if (!inFirst && !inSecond) {
            error = "asked outside the recorded blocks";
            return false;
        }
        std::fill(out, out + frames * 4, 0xAB);
        return true;
    }
    std::string Name() const override { return "strict"; }

  private:
    emu::DiscLayout layout_;
};

// Wherever a drive's positioning error puts a read, what lies outside the recorded blocks
// (before block 0, between the sessions, after the lead-out) is zeros, and the disc source is
// never asked for it.
TEST(Sessions, StreamOutsideTheRecordedBlocksIsZerosWithoutAskingTheDisc) {
    struct Case {
        bool twoSessions;
        int64_t frame;
        uint32_t frames;
        int64_t recordedFrom, recordedTo;  // frames of the span that come from the disc
    };
    const int64_t second = int64_t{100 + emu::kSessionGapBlocks} * 588;
    const Case cases[] = {
        {false, -3000, 1000, 0, 0},                       // wholly before block 0
        {false, -300, 1000, 0, 700},                      // across block 0
        {false, 99 * 588 + 7, 2000, 0, 100 * 588},        // across the lead-out
        {false, 200 * 588, 1000, 0, 0},                   // wholly after it
        {true, 99 * 588, 2000, 0, 100 * 588},             // into the gap
        {true, 3000 * 588, 588, 0, 0},                    // inside it
        {true, second - 100, 300, second, second + 200},  // from the gap into the data track
        {true, -10, second + 200 * 588, 0, 100 * 588},    // both sessions and all between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twoSessions << " " << c.frame << "+" << c.frames);
        StrictDisc disc(c.twoSessions);
        std::vector<uint8_t> out(size_t{c.frames} * 4, 0xEE);
        std::string error;
        ASSERT_TRUE(emu::ReadStreamFrames(disc, c.frame, c.frames, out.data(), error)) << error;
        for (uint32_t i = 0; i < c.frames; ++i) {
            const int64_t f = c.frame + i;
            const bool fromDisc = (f >= c.recordedFrom && f < c.recordedTo) ||
                                  (c.twoSessions && f >= second && f < second + 100 * 588 &&
                                   c.frame + c.frames > second);
            if (out[size_t{i} * 4] != (fromDisc ? 0xAB : 0)) {
                ADD_FAILURE() << "frame " << f;
                break;
            }
        }
    }
}

}  // namespace
