// The animated picture composes the frames of a Pillow-made GIF as Pillow
// itself shows them (each frame over what the previous frame's disposal
// left: kept, cleared to the background, or restored), shows a one-image
// GIF still without a thread, plays and stops on its thread, and loads
// from the program's typed resources.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/tests/run_folder.h"
#include "platform/win32/resources/binary_resources.h"
#include "utility/shell/controls/animated_picture.h"

namespace {

// layers.gif: three 12 x 10 frames with transparent pixels (index 5) and
// disposal 1, 2, 3 plus a fourth frame; layers.txt: each frame's composite
// as Pillow reads it, 0xAARRGGBB (alpha 0 where Pillow shows nothing).
constexpr char kScript[] = R"PY(
import sys
from PIL import Image
out = sys.argv[1]
W, H = 12, 10
palette = []
for i in range(256):
    palette += [(i * 37) % 256, (i * 91) % 256, (i * 53) % 256]
def frame(seed):
    im = Image.new('P', (W, H))
    im.putpalette(palette)
    px = im.load()
    for y in range(H):
        for x in range(W):
            px[x, y] = (x * 3 + y * 7 + seed * 11) % 16
    return im
frames = [frame(i) for i in range(4)]
frames[0].save(out + '/layers.gif', save_all=True, append_images=frames[1:], optimize=False,
               duration=[30, 30, 30, 30], disposal=[1, 2, 3, 1], transparency=5, background=9)
r = Image.open(out + '/layers.gif')
with open(out + '/layers.txt', 'w') as t:
    t.write('frames %d\n' % r.n_frames)
    for i in range(r.n_frames):
        r.seek(i)
        px = r.convert('RGBA').load()
        t.write(' '.join('%x' % ((px[x, y][3] << 24) | (px[x, y][0] << 16) | (px[x, y][1] << 8) | px[x, y][2])
                         for y in range(H) for x in range(W)) + '\n')
frames[0].save(out + '/one.gif', optimize=False)
)PY";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AnimatedPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per process: CTest runs these tests in parallel processes.
    folder_ = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/animated-" + std::to_string(getpid());
    std::system(("mkdir -p '" + folder_ + "'").c_str());
    std::ofstream(folder_ + "/make.py") << kScript;
    if (std::system(("/usr/bin/python3 '" + folder_ + "/make.py' '" + folder_ + "'").c_str()) != 0)
      GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(AnimatedPictureTest, FramesComposeAsPillowShowsThem) {
  const std::vector<uint8_t> data = ReadFile(folder_ + "/layers.gif");
  std::ifstream expected(folder_ + "/layers.txt");
  std::string word;
  int count = 0;
  expected >> word >> count;
  CAnimatedPicture picture;
  ASSERT_TRUE(picture.LoadFromData(data.data(), data.size()));
  ASSERT_EQ(static_cast<int>(picture.Frames().size()), count);
  EXPECT_EQ(picture.PictureSize().cx, 12);
  picture.SetBackground(0x00FF00);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) picture.DisposeFrame(static_cast<size_t>(i - 1));
    picture.DrawFrame(static_cast<size_t>(i));
    const QImage composed = picture.Composed();
    int compared = 0;
    for (int p = 0; p < 12 * 10; ++p) {
      std::string hex;
      expected >> hex;
      const uint32_t pillow = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
      if ((pillow >> 24) != 0xFF) continue;  // nothing shown there by Pillow
      ++compared;
      EXPECT_EQ(composed.pixel(p % 12, p / 12) & 0xFFFFFFu, pillow & 0xFFFFFFu) << p;
    }
    EXPECT_GT(compared, 60);
  }
  // Disposal 2 clears the frame's area to the background colour.
  picture.ClearComposed();
  picture.DrawFrame(1);
  picture.DisposeFrame(1);
  EXPECT_EQ(afx::ColourRef(picture.Composed().pixel(3, 3)), 0x00FF00u);
}

TEST_F(AnimatedPictureTest, OneImageIsShownStillAndManyArePlayed) {
  const std::vector<uint8_t> one = ReadFile(folder_ + "/one.gif");
  CAnimatedPicture still;
  ASSERT_TRUE(still.LoadFromData(one.data(), one.size()));
  still.Play();
  EXPECT_FALSE(still.IsPlaying());
  EXPECT_TRUE(still.Frames().empty());

  const std::vector<uint8_t> data = ReadFile(folder_ + "/layers.gif");
  CAnimatedPicture animated;
  ASSERT_TRUE(animated.LoadFromData(data.data(), data.size()));
  animated.Play();
  EXPECT_TRUE(animated.IsPlaying());
  animated.Play();  // a second Play while playing starts nothing more
  animated.Stop();
  EXPECT_FALSE(animated.IsPlaying());
  // Not a picture at all, or a GIF cut inside its first image: refused.
  const uint8_t junk[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ','};
  EXPECT_FALSE(animated.LoadFromData(junk, sizeof junk));
  animated.Play();
  EXPECT_FALSE(animated.IsPlaying());
}

// A picture of the program's typed resources: found by its id (as an
// integer or as the text "#<id>") and its type without regard to case,
// loaded as the same data given directly; no resource of that name, or of
// that type, loads nothing.
TEST_F(AnimatedPictureTest, LoadTakesTheProgramsResourceOfTheNameAndType) {
  const std::vector<uint8_t> data = ReadFile(folder_ + "/layers.gif");
  constexpr WORD kId = 31246;  // an id no program resource of this test has
  win32::RegisterResource(MAKEINTRESOURCE(kId), "TESTGIF", data.data(), data.size());
  CAnimatedPicture direct;
  ASSERT_TRUE(direct.LoadFromData(data.data(), data.size()));
  const size_t blocks = win32::LiveGlobalBlocks();
  struct Case {
    const char* why;
    LPCSTR name;
    LPCSTR type;
    bool loads;
  } const cases[] = {
      {"the id and the type", MAKEINTRESOURCE(kId), "TESTGIF", true},
      {"the type in other case", MAKEINTRESOURCE(kId), "TestGif", true},
      {"the id as a text", "#31246", "testgif", true},
      {"another id", MAKEINTRESOURCE(kId + 1), "TESTGIF", false},
      {"another type", MAKEINTRESOURCE(kId), "ANIGIFS", false},
      {"a name, not the id", "TESTGIF", "TESTGIF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CAnimatedPicture picture;
    EXPECT_EQ(picture.Load(c.name, c.type) != FALSE, c.loads);
    EXPECT_EQ(picture.IsLoaded(), c.loads);
    if (!c.loads) continue;
    ASSERT_EQ(picture.Frames().size(), direct.Frames().size());
    EXPECT_EQ(picture.PictureSize().cx, 12);
    for (size_t i = 0; i < direct.Frames().size(); ++i) {
      EXPECT_EQ(picture.Frames()[i].picture, direct.Frames()[i].picture) << i;
      EXPECT_EQ(picture.Frames()[i].nDelay, 3) << i;  // Pillow's 30 ms
    }
  }
  EXPECT_EQ(win32::LiveGlobalBlocks(), blocks) << "the copy of the resource is freed";
}

TEST(AnimatedPicture, ShortDelaysShowForATenthOfASecond) {
  const int cases[][2] = {{0, 100}, {4, 100}, {5, 50}, {75, 750}, {-1, 100}};
  for (const auto& c : cases) EXPECT_EQ(CAnimatedPicture::FrameWaitMs(c[0]), c[1]) << c[0];
}

}  // namespace
