// Decoding speed: the converter's LZW decoder (onto the virtual screen, or
// into a canvas as large as the picture) next to giflib (DGifSlurp and
// DGifGetLine) and stb_image (stbi_load_from_memory), on the same in-memory
// GIF87a pictures made by giflib. After the runs it prints each decoder's
// Mpixel/s and its speed as a multiple of giflib's.
//
//   cmake -S . -B build -DTESSELOR_BUILD_BENCH=ON && make -C build -j8 decode_benchmark
//   build/bench/decode_benchmark

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/decoding_stage.h"
#include "converter/lzw_decoder.h"
#include "converter/lzw_test_support.h"
#include "screen/presenter.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/gif_fixtures.h"

namespace {

using namespace tesselor;
using tesselor::testing::Bytes;

struct Sample {
  std::string name;
  int width;
  int height;
  int mode;     // the display mode the converter would show it in
  bool canvas;  // decoded in full into a canvas of the picture's size
  std::function<testing::Picture()> picture;
  std::shared_ptr<Bytes> encoded = std::make_shared<Bytes>();
  // The GIF file, made by giflib the first time it is asked for.
  const Bytes& file() const {
    if (encoded->empty()) *encoded = testing::encodeWithGiflib(picture());
    return *encoded;
  }
};

std::vector<Sample>& samples() {
  static std::vector<Sample> all = [] {
    std::vector<Sample> list;
    list.push_back(
        {"photo 640x480 16 colours", 640, 480, 12, false, [] { return testing::photoLikePicture(640, 480, 4, 1); }});
    list.push_back(
        {"flat 640x480 16 colours", 640, 480, 12, false, [] { return testing::flatPicture(640, 480, 4, 9); }});
    list.push_back(
        {"photo 640x480 2 colours", 640, 480, 11, false, [] { return testing::photoLikePicture(640, 480, 1, 1); }});
    list.push_back(
        {"dither 640x480 2 colours", 640, 480, 11, false, [] { return testing::ditheredPicture(640, 480, 1, 1); }});
    list.push_back(
        {"photo 320x200 256 colours", 320, 200, 13, false, [] { return testing::photoLikePicture(320, 200, 8, 1); }});
    list.push_back({"photo 4096x4096 256 colours, early end", 4096, 4096, 13, false,
                    [] { return testing::photoLikePicture(4096, 4096, 8, 1); }});
    Sample full = list.back();
    full.name = "photo 4096x4096 256 colours, full";
    full.canvas = true;  // shares the early end's file
    list.push_back(full);
    return list;
  }();
  return all;
}

// A plane as large as the picture, drawn as mode 13 draws (values as they are).
class Canvas : public PixelTarget {
 public:
  Canvas(std::int64_t width, std::int64_t height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {}
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) pixels_[static_cast<std::size_t>(y * width_ + x)] = value;
  }
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override {
    if (y < 0 || y >= height_) return;
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t last = std::min<std::int64_t>(x + static_cast<std::int64_t>(values.size()), width_);
    if (first < last) {
      std::memcpy(pixels_.data() + y * width_ + first, values.data() + (first - x),
                  static_cast<std::size_t>(last - first));
    }
  }
  const std::uint8_t* data() const { return pixels_.data(); }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::vector<std::uint8_t> pixels_;
};

// Keys typed ahead and used up (as for a run with its standard input from a
// file): no key can come, so the decoder polls no more. With Keys::Live the
// keys come from a pipe that stays open and empty, as from a terminal: every
// code then polls (the key source looks at the pipe at most every 2 ms).
enum class Keys { UsedUp, Live };
void decodeWithKeys(benchmark::State& state, const Sample* sample, Keys keysFrom) {
  const bool liveKeys = keysFrom == Keys::Live;
  std::optional<testing::WalkedGif> walked = testing::walkGif(sample->file());
  if (!walked) throw std::runtime_error("not a picture the converter reads");
  NullPresenter presenter;
  int pipeEnds[2] = {-1, -1};
  if (liveKeys && ::pipe(pipeEnds) != 0) throw std::runtime_error("no pipe");
  TypedAheadKeys keys = liveKeys ? TypedAheadKeys(pipeEnds[0]) : TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  screen.setDisplayMode(sample->mode);
  ScreenKeyPoller poller(screen);
  LzwDecoder decoder;
  std::unique_ptr<Canvas> canvas;
  if (sample->canvas) canvas = std::make_unique<Canvas>(sample->width, sample->height);
  ScreenPixelTarget onScreen(screen);
  PixelTarget& target = canvas ? static_cast<PixelTarget&>(*canvas) : onScreen;
  std::span<const std::uint8_t> data(sample->file().data() + walked->dataOffset,
                                     sample->file().size() - walked->dataOffset);
  for (auto _ : state) {
    MemoryDataSource source(data);
    DecodeEnd end = decoder.decodeStream(source, walked->info, target, poller).end;
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  if (liveKeys) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
  }
}

void tesselorDecode(benchmark::State& state, const Sample* sample) { decodeWithKeys(state, sample, Keys::UsedUp); }
void tesselorDecodeLiveKeys(benchmark::State& state, const Sample* sample) {
  decodeWithKeys(state, sample, Keys::Live);
}

// An image placed far above the screen (left -32768, top -32768, width
// 32767): clear, 0, then codes 258 .. 4095 each naming the slot being filled
// (strings of 2 .. 4095 pixels), then code 4095 (4096 pixels) until the data
// is 458 KB, then the end code: about 1.25 billion pixels, all in rows above
// the screen or left of it. Framed in sub-blocks of 255.
const testing::FramedData& farAboveStream() {
  static const testing::FramedData framed = [] {
    testing::CodeWriter writer;
    writer.put(256, 9).put(0, 9);
    int width = 9;
    for (int code = 258; code <= 4095; ++code) {
      writer.put(code, width);
      if (code + 1 >= (1 << width) && width < 12) ++width;
    }
    while (writer.bytes.size() < 458 * 1024) writer.put(4095, 12);
    writer.put(257, 12);
    return testing::frame(writer.bytes, 255);
  }();
  return framed;
}
constexpr double kFarAbovePixels = 1.25e9;

// Keeps no pixel and never ends a decode: every pixel of the stream is made.
class Sink : public PixelTarget {
 public:
  std::int64_t width() const override { return INT64_MAX; }
  std::int64_t height() const override { return INT64_MAX; }
  void plot(std::int64_t, std::int64_t, std::uint8_t) override {}
  void plotRun(std::int64_t, std::int64_t, std::span<const std::uint8_t> values) override {
    benchmark::DoNotOptimize(values.data());
  }
};

// The far-above stream onto the 320 x 200 screen (keys used up), or with
// Pixels::EveryOneMade at the screen's top left into a sink: what the same bytes
// cost when every pixel is made (as they were before rows above the screen
// were decoded from lengths alone).
enum class Pixels { AboveTheScreen, EveryOneMade };
void farAbove(benchmark::State& state, Pixels pixels) {
  const bool everyPixel = pixels == Pixels::EveryOneMade;
  const testing::FramedData& framed = farAboveStream();
  NullPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  screen.setDisplayMode(13);
  ScreenKeyPoller poller(screen);
  ScreenPixelTarget onScreen(screen);
  Sink sink;
  const GifInfo info = everyPixel ? testing::streamInfo(8, 8, framed.firstBlockLength, 32767)
                                  : testing::streamInfo(8, 8, framed.firstBlockLength, 32767, -32768, -32768);
  LzwDecoder decoder;
  for (auto _ : state) {
    MemoryDataSource source(framed.rest);
    DecodeEnd end =
        decoder.decodeStream(source, info, everyPixel ? static_cast<PixelTarget&>(sink) : onScreen, poller).end;
    benchmark::DoNotOptimize(end);
  }
}

struct MemoryReader {
  const Bytes* bytes;
  std::size_t position;
};

int readMemory(GifFileType* gif, GifByteType* to, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t left = reader->bytes->size() - reader->position;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), left);
  std::memcpy(to, reader->bytes->data() + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

void giflibSlurp(benchmark::State& state, const Sample* sample) {
  for (auto _ : state) {
    MemoryReader reader{&sample->file(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readMemory, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("DGifSlurp failed");
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &error);
  }
}

void giflibGetLine(benchmark::State& state, const Sample* sample) {
  std::vector<GifPixelType> line(static_cast<std::size_t>(sample->width));
  for (auto _ : state) {
    MemoryReader reader{&sample->file(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readMemory, &error);
    GifRecordType record;
    if (gif == nullptr || DGifGetRecordType(gif, &record) != GIF_OK || record != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif) != GIF_OK) {
      throw std::runtime_error("giflib could not start the image");
    }
    for (int y = 0; y < sample->height; ++y) {
      if (DGifGetLine(gif, line.data(), sample->width) != GIF_OK) throw std::runtime_error("DGifGetLine failed");
    }
    benchmark::DoNotOptimize(line[0]);
    DGifCloseFile(gif, &error);
  }
}

void stbLoad(benchmark::State& state, const Sample* sample) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(sample->file().data(), static_cast<int>(sample->file().size()), &width,
                                            &height, &channels, 0);
    if (pixels == nullptr) throw std::runtime_error("stb_image failed");
    benchmark::DoNotOptimize(pixels[0]);
    stbi_image_free(pixels);
  }
}

// Keeps each run's time (seconds per iteration) for the summary; with
// --benchmark_repetitions, the fastest repetition's.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/min_time:"));
      const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [entry, added] = seconds.try_emplace(name, time);
      if (!added) entry->second = std::min(entry->second, time);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

const char* const kDecoders[] = {"tesselor", "giflib DGifSlurp", "giflib DGifGetLine", "stb_image",
                                 "tesselor, keys live"};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const Sample& sample : samples()) {
    auto add = [&](const char* decoder, void (*function)(benchmark::State&, const Sample*)) {
      benchmark::RegisterBenchmark((std::string(decoder) + "/" + sample.name).c_str(), function, &sample)
          ->Unit(benchmark::kMicrosecond)
          ->MinTime(0.3);
    };
    add(kDecoders[0], tesselorDecode);
    if (!sample.canvas) add(kDecoders[4], tesselorDecodeLiveKeys);
    if (sample.canvas) continue;  // the others decode the same file in full once, for the early end
    add(kDecoders[1], giflibSlurp);
    add(kDecoders[2], giflibGetLine);
    add(kDecoders[3], stbLoad);
  }
  benchmark::RegisterBenchmark("tesselor/far above the screen", farAbove, Pixels::AboveTheScreen)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.3);
  benchmark::RegisterBenchmark("tesselor/far above, every pixel made", farAbove, Pixels::EveryOneMade)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(0.3);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-42s %-20s %12s %10s %12s %12s\n", "picture", "decoder", "us", "Mpixel/s", "x DGifSlurp",
              "x DGifGetLine");
  std::map<std::string, std::string> giflibOf;  // the full decode the early and full 4096 runs compare with
  for (const Sample& sample : samples()) {
    std::string base = sample.name;
    if (const std::size_t comma = base.find(','); comma != std::string::npos) base = samples()[5].name;
    const double pixels = static_cast<double>(sample.width) * sample.height;
    auto timeOf = [&](const std::string& decoder, const std::string& name) {
      auto found = reporter.seconds.find(decoder + "/" + name);
      return found == reporter.seconds.end() ? 0.0 : found->second;
    };
    const double slurp = timeOf(kDecoders[1], base);
    const double getLine = timeOf(kDecoders[2], base);
    for (const char* decoder : kDecoders) {
      const bool ours = std::string(decoder).starts_with("tesselor");
      const double seconds = timeOf(decoder, ours ? sample.name : base);
      if (seconds == 0.0 || (sample.canvas && !ours)) continue;
      std::printf("%-42s %-20s %12.1f %10.1f %12.2f %12.2f\n", sample.name.c_str(), decoder, seconds * 1e6,
                  pixels / seconds / 1e6, slurp / seconds, getLine / seconds);
    }
  }
  // The far-above stream: its bytes per second against those of the full
  // 4096 x 4096 decode (every byte of an ordinary picture decoded).
  const double dataBytes = static_cast<double>(farAboveStream().rest.size());
  const double above = reporter.seconds["tesselor/far above the screen"];
  const double every = reporter.seconds["tesselor/far above, every pixel made"];
  const double full = reporter.seconds["tesselor/" + samples()[6].name];
  if (above > 0) {
    std::printf("\n%-42s %12s %10s %10s\n", "far above the screen (458 KB)", "us", "MB/s", "Mpixel/s");
    std::printf("%-42s %12.1f %10.1f %10.1f\n", "rows above decoded from lengths", above * 1e6, dataBytes / above / 1e6,
                kFarAbovePixels / above / 1e6);
    if (every > 0) {
      std::printf("%-42s %12.1f %10.1f %10.1f\n", "every pixel made", every * 1e6, dataBytes / every / 1e6,
                  kFarAbovePixels / every / 1e6);
    }
    if (full > 0) {
      const double fullBytes = static_cast<double>(samples()[6].file().size());
      std::printf("%-42s %12.1f %10.1f\n", "photo 4096x4096, full (for its MB/s)", full * 1e6, fullBytes / full / 1e6);
    }
  }
  benchmark::Shutdown();
  return 0;
}
