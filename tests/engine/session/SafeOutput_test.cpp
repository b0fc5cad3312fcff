// Writing through a temporary file: what stays on disk after a finished, an abandoned and a
// refused output.
#include "engine/session/SafeOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SafeOutputTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // The names in the folder besides the target: temporary files left behind.
    size_t Others(const std::string& target) const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            n += entry.path() != target;
        }
        return n;
    }

    fs::path dir = fs::temp_directory_path() / ("trell-safe-" + std::to_string(getpid()));
};

TEST_F(SafeOutputTest, TheTargetChangesOnlyWhenTheOutputIsKept) {
    const std::string target = (dir / "song.wav").string();
    for (const bool keep : {false, true}) {
        std::ofstream(target) << "old";
        chmod(target.c_str(), 0640);
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(target, false, refusal, error)) << refusal;
        EXPECT_EQ(fs::path(out.WorkPath()).parent_path(), dir);
        EXPECT_NE(out.WorkPath(), target);
        std::ofstream(out.WorkPath()) << "new";
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_FALSE(out.Finish(keep));
        EXPECT_EQ(ReadText(target), keep ? "new" : "old");
        EXPECT_EQ(Others(target), 0u) << keep;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << keep;
    }
    {
        // Dropped without Finish (an error on the way): the temporary file goes too.
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(target, false, refusal, error));
        std::ofstream(out.WorkPath()) << "half";
    }
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Others(target), 0u);
}

TEST_F(SafeOutputTest, RefusesWhatMustNotBeWritten) {
    const std::string existing = (dir / "kept.wav").string();
    std::ofstream(existing) << "kept";
    const std::string image = (dir / "disc.bin").string();
    std::ofstream(image) << "image";
    const int reading = open(image.c_str(), O_RDONLY);
    ASSERT_GE(reading, 0);
    struct Case {
        std::string target;
        bool noClobber;
        const char* refusal;  // part of it; null: a file error of opening
    };
    const Case cases[] = {
        {existing, true, "' exists (kept: --no-clobber)"},
        {image, false, "': this program is reading it"},
        {dir.string(), false, "' is a folder"},
        {(dir / "no" / "x.wav").string(), false, nullptr},
    };
    for (const Case& c : cases) {
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        EXPECT_FALSE(out.Begin(c.target, c.noClobber, refusal, error)) << c.target;
        if (c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            EXPECT_FALSE(error);
        } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(error.GetGeneralError(), 2u);
            EXPECT_EQ(error.GetOSError(), static_cast<uint32_t>(ENOENT));
        }
    }
    close(reading);
    EXPECT_TRUE(ZylIsOpenInThisProcess(existing) == false);
    EXPECT_EQ(ReadText(existing), "kept");
    EXPECT_EQ(ReadText(image), "image");
    EXPECT_EQ(Others(existing), 1u);  // the image
}

// A link to a file stays a link, and a device is written in place.
TEST_F(SafeOutputTest, KeepsLinksAndWritesDevicesInPlace) {
    const std::string file = (dir / "real.wav").string();
    const std::string link = (dir / "link.wav").string();
    std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    {
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(link, false, refusal, error)) << refusal;
        EXPECT_EQ(fs::path(out.WorkPath()).parent_path(), dir);
        std::ofstream(out.WorkPath()) << "new";
        EXPECT_FALSE(out.Finish(true));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(file), "new");
    // A link to a file not made yet: the file is made where it points.
    const std::string ahead = (dir / "ahead.wav").string();
    fs::create_symlink("later.wav", ahead);
    {
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(ahead, false, refusal, error)) << refusal;
        std::ofstream(out.WorkPath()) << "made";
        EXPECT_FALSE(out.Finish(true));
    }
    EXPECT_TRUE(fs::is_symlink(ahead));
    EXPECT_EQ(ReadText(dir / "later.wav"), "made");

    CSafeOutput device;
    std::string refusal;
    CZylFileErr error;
    ASSERT_TRUE(device.Begin("/dev/null", false, refusal, error)) << refusal;
    EXPECT_EQ(device.WorkPath(), "/dev/null");
    EXPECT_FALSE(device.Finish(false));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An incomplete copy takes the name only where there is no file of that name yet; otherwise the
// work file waits for the caller's last word and the earlier file stays.
TEST_F(SafeOutputTest, FinishIfNewNeverReplacesAFile) {
    const std::string target = (dir / "track.wav").string();
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "a file before" : "no file before");
        fs::remove(target);
        if (before) {
            std::ofstream(target) << "old";
        }
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(target, false, refusal, error)) << refusal;
        std::ofstream(out.WorkPath()) << "new";
        bool placed = !before;
        EXPECT_FALSE(out.FinishIfNew(placed));
        EXPECT_EQ(placed, !before);
        EXPECT_EQ(ReadText(target), before ? "old" : "new");
        EXPECT_EQ(Others(target), before ? 1u : 0u) << "the work file waits";
        EXPECT_FALSE(out.Finish(false));
        EXPECT_EQ(ReadText(target), before ? "old" : "new");
        EXPECT_EQ(Others(target), 0u);
    }
}

// The rule for a copy's output: only a complete copy replaces a file; one that ended early
// stays only where it replaces nothing and holds something.
TEST_F(SafeOutputTest, OnlyACompleteCopyReplacesAFile) {
    using Fate = CSafeOutput::Fate;
    const std::string target = (dir / "copy.wav").string();
    const struct {
        bool before, complete, held;
        Fate fate;
        const char* left;  // the target's bytes afterwards; null: no target
    } rows[] = {
        {true, true, true, Fate::Written, "new"},
        {false, true, true, Fate::Written, "new"},
        {true, false, true, Fate::KeptEarlier, "old"},
        {false, false, true, Fate::Written, "new"},
        {false, false, false, Fate::Discarded, nullptr},
        {true, false, false, Fate::Discarded, "old"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.before ? "a file before, " : "no file before, ") +
                     (row.complete ? "complete, " : "ended early, ") +
                     (row.held ? "holding audio" : "holding nothing"));
        fs::remove(target);
        if (row.before) {
            std::ofstream(target) << "old";
        }
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(target, false, refusal, error));
        std::ofstream(out.WorkPath()) << "new";
        Fate fate = Fate::Written;
        EXPECT_FALSE(out.FinishCopy(row.complete, row.held, fate));
        EXPECT_EQ(fate, row.fate);
        EXPECT_EQ(fs::exists(target), row.left != nullptr);
        if (row.left) {
            EXPECT_EQ(ReadText(target), row.left);
        }
        EXPECT_EQ(Others(target), 0u);
    }
}

// The temporary name is short, so that any name the file system takes can be written: a name of
// 254 bytes with a temporary name 14 bytes longer would be refused as too long.
TEST_F(SafeOutputTest, TakesTheLongestNamesTheFolderTakes) {
    const long most = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(most, 20);
    for (const long length : {most - 1, most}) {
        const std::string target =
            (dir / (std::string(static_cast<size_t>(length) - 4, 'n') + ".wav")).string();
        CSafeOutput out;
        std::string refusal;
        CZylFileErr error;
        ASSERT_TRUE(out.Begin(target, false, refusal, error))
            << length << ": " << refusal << " " << error.GetOSError();
        std::ofstream(out.WorkPath()) << "long";
        EXPECT_FALSE(out.Finish(true));
        EXPECT_EQ(ReadText(target), "long");
        fs::remove(target);
    }
}

// With noClobber, a file that appears under the name while the copy runs is not replaced.
TEST_F(SafeOutputTest, NoClobberHoldsUntilTheEnd) {
    const std::string target = (dir / "late.wav").string();
    CSafeOutput out;
    std::string refusal;
    CZylFileErr error;
    ASSERT_TRUE(out.Begin(target, true, refusal, error));
    std::ofstream(out.WorkPath()) << "new";
    std::ofstream(target) << "someone else's";
    const CZylFileErr finished = out.Finish(true);
    EXPECT_EQ(finished.GetOSError(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(ReadText(target), "someone else's");
    EXPECT_EQ(Others(target), 0u);
}

}  // namespace
