// The GIF parser against files written by Pillow: the frame count, each
// frame's rectangle, delay and disposal as Pillow reads them back, and each
// frame's pixels as the colours Pillow was given to encode (transparent
// index: no colour). Truncated files keep the frames that lie wholly before
// the cut and never read past it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/tests/run_folder.h"
#include "utility/shell/controls/gif_decoder.h"

namespace {

// Writes the GIFs and, for each, the frames as Pillow reads them: a line
// "frame left top width height duration disposal" and one line of
// 0xAARRGGBB pixels per row, from the source images Pillow encoded.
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
def write(name, frames, **kw):
    frames[0].save(out + '/' + name + '.gif', save_all=len(frames) > 1, append_images=frames[1:],
                   optimize=False, **kw)
    src = [f.load() for f in frames]
    trans = kw.get('transparency')
    with open(out + '/' + name + '.txt', 'w') as t:
        r = Image.open(out + '/' + name + '.gif')
        n = getattr(r, 'n_frames', 1)
        t.write('frames %d\n' % n)
        for i in range(n):
            r.seek(i)
            box = r.tile[0][1] if r.tile else (0, 0, W, H)
            l, tp, rr, b = box
            dur = r.info.get('duration', -10)
            disp = getattr(r, 'disposal_method', 0)
            t.write('frame %d %d %d %d %d %d\n' % (l, tp, rr - l, b - tp, dur // 10, disp))
            for y in range(tp, b):
                row = []
                for x in range(l, rr):
                    idx = src[i][x, y]
                    if trans is not None and idx == trans:
                        row.append('0')
                    else:
                        c = palette[3 * idx:3 * idx + 3]
                        row.append('%x' % (0xFF000000 | (c[0] << 16) | (c[1] << 8) | c[2]))
                t.write(' '.join(row) + '\n')
write('animated', [frame(0), frame(1), frame(2)], duration=[100, 40, 750], disposal=[1, 2, 3], loop=0)
write('transparent', [frame(3), frame(4)], duration=[30, 60], disposal=[0, 1], transparency=5)
write('flat', [frame(5), frame(6)], duration=[750, 750], interlace=False)
write('still', [frame(7)])
# The second frame differs only inside (5, 3)-(9, 7): Pillow writes just
# that rectangle.
second = frame(8)
spx = second.load()
for y in range(3, 7):
    for x in range(5, 9):
        spx[x, y] = 15 - spx[x, y]
write('partial', [frame(8), second], duration=[20, 20], disposal=[1, 1])
)PY";

// One frame as the script wrote it to the .txt file. The rectangle is the frame's own, not the
// screen's, and pixels holds width * height values row by row from its top left corner, with 0
// where the index is the transparent one. The delay is in hundredths of a second, and -1 where
// Pillow reported no duration.
struct Expected {
  int left, top, width, height, delay, disposal;
  std::vector<uint32_t> pixels;
};

// A file that can't be opened gives an empty vector rather than an error, so the callers'
// assertions on Decode are what report it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads by whitespace-separated tokens, so the line breaks between pixel rows don't matter. If the
// file is missing, count stays 0 and the result is empty, which the caller must check.
std::vector<Expected> ReadExpected(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  int count = 0;
  in >> word >> count;
  std::vector<Expected> frames;
  for (int i = 0; i < count; ++i) {
    Expected e{};
    in >> word >> e.left >> e.top >> e.width >> e.height >> e.delay >> e.disposal;
    // A file that ends inside a frame's pixels leaves hex empty, and std::stoul then throws, so a
    // short file can't pass as black or transparent pixels.
    for (int p = 0; p < e.width * e.height; ++p) {
      std::string hex;
      in >> hex;
      // Opaque pixels have the top bit set and need an unsigned parse. Palette index 1 is (37, 91,
      // 53), written as ff255b35.
      e.pixels.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    frames.push_back(e);
  }
  return frames;
}

// The GIFs are made once for the suite and shared through the static members; the tests only read
// them.
class GifDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder per process: CTest runs this suite's tests in parallel
    // processes, each writing the files anew.
    folder_ = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/gif-" + std::to_string(getpid());
    // The folder has to exist before the script is written, since std::ofstream creates no
    // directories.
    std::system(("mkdir -p '" + folder_ + "'").c_str());
    const std::string script = folder_ + "/make_gifs.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python runs it.
    std::ofstream(script) << kScript;
    // Any non-zero exit, from a missing interpreter to an exception in the script, leaves made_
    // false, and SetUp then skips each test of the fixture.
    made_ = std::system(("/usr/bin/python3 '" + script + "' '" + folder_ + "'").c_str()) == 0;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  }
  static std::string folder_;
  static bool made_;
};
std::string GifDecoderTest::folder_;
bool GifDecoderTest::made_ = false;

TEST_F(GifDecoderTest, FramesMatchWhatPillowWrote) {
  for (const char* name : {"animated", "transparent", "flat", "still", "partial"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> data = ReadFile(folder_ + "/" + name + ".gif");
    const std::vector<Expected> expected = ReadExpected(folder_ + "/" + name + ".txt");
    // Without this, an unreadable .txt file would look like a picture of no frames.
    ASSERT_FALSE(expected.empty());
    gif::Picture picture;
    ASSERT_TRUE(gif::Decode(data.data(), data.size(), &picture));
    EXPECT_EQ(picture.width, 12);
    EXPECT_EQ(picture.height, 10);
    // Each pixel v in the changed square became 15 - v, which never equals v, so the differing
    // area is exactly 4 by 4 at (5, 3). This keeps a frame with an offset among the cases.
    if (std::string(name) == "partial") {
      ASSERT_EQ(expected.size(), 2u);
      EXPECT_LT(expected[1].width, 12);  // the fixture holds a frame smaller than the screen
    }
    // A count taken from the raw bytes, starting at the first block Decode found, must agree with
    // Pillow's frame count, for the single still as well.
    EXPECT_EQ(gif::CountGraphicBlocks(data.data(), data.size(), picture.firstBlock),
              static_cast<int>(expected.size()));
    ASSERT_EQ(picture.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const gif::Frame& f = picture.frames[i];
      const Expected& e = expected[i];
      EXPECT_EQ(f.left, e.left);
      EXPECT_EQ(f.top, e.top);
      EXPECT_EQ(f.width, e.width);
      EXPECT_EQ(f.height, e.height);
      // With no duration the script computes -10 // 10 = -1, which leaves nothing to compare.
      if (e.delay >= 0) { EXPECT_EQ(f.delay, e.delay); }
      EXPECT_EQ(f.disposal, e.disposal);
      // Compares the lengths too, so a frame decoded to the full screen instead of its rectangle
      // would fail here.
      EXPECT_EQ(f.pixels, e.pixels);
    }
  }
}

// Checks against literals from the script's write calls, not Pillow's reading. Pillow takes
// milliseconds and the file stores hundredths of a second: 100, 40 and 750 become 10, 4 and 75.
TEST_F(GifDecoderTest, DelaysDisposalAndTransparencyAreTheFilesOwn) {
  const std::vector<uint8_t> data = ReadFile(folder_ + "/animated.gif");
  gif::Picture picture;
  ASSERT_TRUE(gif::Decode(data.data(), data.size(), &picture));
  ASSERT_EQ(picture.frames.size(), 3u);
  EXPECT_EQ(picture.frames[0].delay, 10);
  EXPECT_EQ(picture.frames[1].delay, 4);
  EXPECT_EQ(picture.frames[2].delay, 75);
  EXPECT_EQ(picture.frames[1].disposal, 2);
  EXPECT_EQ(picture.frames[2].disposal, 3);
  // -1 stands for a frame without a transparent index.
  EXPECT_EQ(picture.frames[0].transparent, -1);
  const std::vector<uint8_t> clear = ReadFile(folder_ + "/transparent.gif");
  // picture still holds the animated file's frames, whose first had -1, so the 5 expected below
  // has to come from this second decode.
  ASSERT_TRUE(gif::Decode(clear.data(), clear.size(), &picture));
  EXPECT_EQ(picture.frames[0].transparent, 5);
}

TEST_F(GifDecoderTest, TruncatedFilesKeepTheFramesBeforeTheCut) {
  const std::vector<uint8_t> data = ReadFile(folder_ + "/animated.gif");
  gif::Picture whole;
  ASSERT_TRUE(gif::Decode(data.data(), data.size(), &whole));
  // Starts at 0, where the data is empty and its pointer may be null, and stops one byte short of
  // the whole file.
  for (size_t cut = 0; cut < data.size(); ++cut) {
    // A copy of exactly the cut length, so that a read past it is caught
    // by the sanitizers.
    std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(cut));
    gif::Picture picture;
    const bool decoded = gif::Decode(part.data(), part.size(), &picture);
    // Counts the frames whose last byte lies before the cut. A frame starting at 100 with size 50
    // counts at cut 150 but not at 149.
    size_t complete = 0;
    while (complete < whole.frames.size() &&
           whole.frames[complete].blockStart + whole.frames[complete].blockSize <= cut)
      ++complete;
    // One whole frame is enough for success; the missing rest of the file is not a failure.
    EXPECT_EQ(decoded, complete > 0) << cut;
    // Fatal, because the loop below indexes picture.frames up to complete.
    ASSERT_EQ(picture.frames.size(), complete) << cut;
    for (size_t i = 0; i < complete; ++i) EXPECT_EQ(picture.frames[i].pixels, whole.frames[i].pixels);
  }
}

// Uses hand-written bytes outside the fixture, so it runs without Pillow too.
TEST(GifBlocks, ClassifyAndSizeTheBlocksOfTheFormat) {
  struct Case {
    std::vector<uint8_t> bytes;
    gif::BlockKind kind;
    // 0 when the block is unknown or doesn't fit in the data; the kind is still recognised when a
    // known block is cut short.
    size_t size;
  };
  // The comment's 6 is 2 introducer bytes, a length byte, 2 of text and the terminator. The
  // image's 20 is a 10-byte descriptor, 2 * 3 table bytes, the code size, a 2-byte sub-block and
  // the terminator.
  const Case cases[] = {
      {{0x21, 0xF9, 4, 0, 0, 0, 0, 0}, gif::BlockKind::kGraphicControl, 8},
      {{0x21, 0xF9, 4, 0, 0}, gif::BlockKind::kGraphicControl, 0},  // cut short
      {{0x21, 0xFE, 2, 'h', 'i', 0}, gif::BlockKind::kComment, 6},
      {{0x21, 0xFE, 5, 'h', 'i', 0}, gif::BlockKind::kComment, 0},  // sub-block longer than the data
      {{0x3B}, gif::BlockKind::kTrailer, 1},
      {{0x21, 0x77}, gif::BlockKind::kUnknown, 0},
      {{0x00}, gif::BlockKind::kUnknown, 0},
      // An image with a local table of 2 entries and one sub-block.
      {{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 1, 2, 3, 4, 5, 6, 2, 1, 0x44, 0}, gif::BlockKind::kImage, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gif::ClassifyBlock(c.bytes.data(), c.bytes.size(), 0), c.kind);
    EXPECT_EQ(gif::BlockSize(c.bytes.data(), c.bytes.size(), 0), c.size);
  }
  // The version counts as well as the "GIF" prefix, and six bytes are enough to decide.
  EXPECT_FALSE(gif::IsGif(reinterpret_cast<const uint8_t*>("GIF88a"), 6));
  EXPECT_TRUE(gif::IsGif(reinterpret_cast<const uint8_t*>("GIF87a"), 6));
}

}  // namespace
