// Audio on the desktop clipboard, exchanged with another program (xclip) as a person's other
// programs would: a WAVE image put there is read out whole and nothing beyond it, a WAVE put
// there by xclip comes back, and text is no audio.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "engine/files/MemBlock.h"
#include "engine/files/ZylWavFile.h"
#include "program/platform/Clipboard.h"
#include "tests/program/harness/GuiHarness.h"
#include "tests/support/Bytes.h"
#include "tests/support/WaveFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program while this process keeps serving the clipboard (it owns what it put there), and
// returns its exit status, or -1 when it did not end within the bound.
int RunServing(const std::vector<std::string>& args, const std::string& out = "/dev/null",
               const std::string& in = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        return -2;
    }
    int status = 0;
    if (!gui::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second of a stereo ramp as the copy writes it: a WAVE file on a memory block with 512
// spare bytes behind it, which hold what the memory held before (here 0xAB).
struct Image {
    Bytes block;  // the whole block
    Bytes samples;
};

Image MakeImage() {
    Image image;
    for (uint32_t i = 0; i < 44100 * 4; ++i) {
        image.samples.push_back(static_cast<uint8_t>(i * 7 + i / 256));
    }
    const uint32_t size = static_cast<uint32_t>(image.samples.size()) + 512;
    HZYLMEM handle = ZylMemAlloc(size);
    std::memset(ZylMemLock(handle), 0xAB, size);
    CZylWavFile wave(ZYL_MEMFILE_NAME, 0);
    wave.Open(ZylMemLock(handle), size);  // the old contents are no WAVE image: code 10
    EXPECT_EQ(wave.SetDataFormat(1, 44100, 16), 0);
    EXPECT_EQ(wave.ClearData(), 0);
    EXPECT_EQ(
        wave.WriteSampleData(image.samples.data(), static_cast<uint32_t>(image.samples.size())), 0);
    EXPECT_EQ(wave.WriteSoundHeader(), 0);
    wave.Close();
    const auto* bytes = static_cast<const uint8_t*>(ZylMemLock(handle));
    image.block.assign(bytes, bytes + ZylMemSize(handle));
    ZylMemFree(handle);
    return image;
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        char name[] = "/tmp/zyl4w-clip-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(Clipboard, AnotherProgramReadsTheWaveImageAndNothingBeyondIt) {
    const Image image = MakeImage();
    ASSERT_EQ(image.block.size(), image.samples.size() + 512);  // the header fit in the spare room
    ASSERT_EQ(
        clipboard::WaveImageSize(image.block.data(), static_cast<uint32_t>(image.block.size())),
        44 + image.samples.size());
    ASSERT_TRUE(clipboard::PutWave(image.block.data(), static_cast<uint32_t>(image.block.size())));

    for (const char* type : {"audio/wav", "audio/x-wav"}) {
        const std::string out = m_dir + "/out.wav";
        ASSERT_EQ(RunServing({"xclip", "-selection", "clipboard", "-t", type, "-o"}, out), 0)
            << type;
        const Bytes read = ReadFileBytes(out);
        EXPECT_EQ(read.size(), 44 + image.samples.size()) << type;
        EXPECT_TRUE(std::equal(read.begin(), read.end(), image.block.begin())) << type;
        const WaveFile wave = ParseWave(read);
        EXPECT_TRUE(wave.Good()) << wave.fault;
        EXPECT_EQ(wave.data, image.samples);
        // sox reads it as the same audio.
        const std::string raw = m_dir + "/out.raw";
        ASSERT_EQ(RunServing({"sox", out, "-t", "raw", raw}), 0);
        EXPECT_EQ(ReadFileBytes(raw), image.samples);
    }
}

TEST_F(Clipboard, AWavePutThereByAnotherProgramComesBack) {
    const Image image = MakeImage();
    // Unlike anything this process may have put there before.
    Bytes file(image.block.begin(), image.block.begin() + 44 + image.samples.size());
    file[1000] ^= 0xFF;
    const std::string path = m_dir + "/in.wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    for (const char* type : {"audio/x-wav", "audio/wav"}) {
        file[2000] ^= 0xFF;  // each differs from the one before
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        // xclip keeps the clipboard until it is ended.
        pid_t pid = 0;
        const std::string t = type;
        char* argv[] = {const_cast<char*>("xclip"),
                        const_cast<char*>("-quiet"),
                        const_cast<char*>("-loops"),
                        const_cast<char*>("1"),
                        const_cast<char*>("-selection"),
                        const_cast<char*>("clipboard"),
                        const_cast<char*>("-t"),
                        const_cast<char*>(t.c_str()),
                        const_cast<char*>("-i"),
                        const_cast<char*>(path.c_str()),
                        nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawnp(&pid, "xclip", &files, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&files);
        std::vector<uint8_t> wave;
        EXPECT_TRUE(gui::WaitFor([&] { return clipboard::GetWave(wave) && wave == file; }))
            << type << ": " << wave.size() << " bytes";
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

TEST_F(Clipboard, TextOnTheClipboardIsNoAudio) {
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxTheClipboard->SetData(new wxTextDataObject("RIFF....WAVE, but only as text"));
    }
    std::vector<uint8_t> wave{1, 2, 3};
    EXPECT_FALSE(clipboard::GetWave(wave));
    EXPECT_TRUE(wave.empty());
    // Neither is a block that does not hold its whole image.
    Image image = MakeImage();
    EXPECT_FALSE(clipboard::PutWave(image.block.data(), 100));
    image.block[8] = 'X';
    EXPECT_FALSE(clipboard::PutWave(image.block.data(), static_cast<uint32_t>(image.block.size())));
}

}  // namespace
