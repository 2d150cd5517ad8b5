// Decodes the same image data with our decoder, the plain oracle and giflib, and reports pixel
// bytes per second. The inputs are generated here: a 1165 x 859 photo-like image (smooth
// gradients plus noise, 256 colours), a 4000 x 3000 one, and a 200-frame animation.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "gif/lzw.h"
#include "platform/stream.h"
#include "support/lzw_encoder.h"
#include "support/lzw_oracle.h"

namespace {

using qv::LzwTarget;
using qv::TMemoryStream;

struct Frame {
  uint32_t width, height;
  std::vector<uint8_t> pixels;
};

struct Input {
  std::vector<Frame> frames;
  std::vector<uint8_t> imageData;  // every frame's image data, back to back
  std::vector<uint8_t> gif;        // the same frames as a whole GIF file, for giflib
  uint64_t pixelCount = 0;
};

// Smooth shading with a little noise, the way a dithered photo looks to the compressor.
Frame PhotoLike(uint32_t width, uint32_t height, uint32_t seed, double phase) {
  Frame f{width, height, std::vector<uint8_t>(size_t{width} * height)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-5, 5);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      const double shade =
          110 + 70 * std::sin(6.0 * u + phase) * std::cos(4.0 * v - phase) + 60 * (u - v);
      const int value = static_cast<int>(shade) + noise(rng);
      f.pixels[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
  }
  return f;
}

// A cartoon-like animation frame: flat shapes moving over a gradient, a few noisy spots.
Frame AnimationFrame(uint32_t width, uint32_t height, int index) {
  Frame f{width, height, std::vector<uint8_t>(size_t{width} * height)};
  std::mt19937 rng(static_cast<uint32_t>(index));
  const double cx = width * (0.5 + 0.4 * std::sin(index * 0.07));
  const double cy = height * (0.5 + 0.4 * std::cos(index * 0.05));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      int value = static_cast<int>(y * 64 / height);
      if (d < height / 4.0) value = 100 + static_cast<int>(d / 4);
      if (((x + index * 3) / 40 + y / 40) % 7 == 0) value = 200 + (x + y) % 3;
      if (rng() % 50 == 0) value = static_cast<int>(rng() % 256);
      f.pixels[size_t{y} * width + x] = static_cast<uint8_t>(value);
    }
  }
  return f;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

Input Build(std::vector<Frame> frames) {
  Input in;
  in.frames = std::move(frames);
  const uint32_t screenWidth = in.frames[0].width, screenHeight = in.frames[0].height;
  const char* signature = "GIF89a";
  in.gif.assign(signature, signature + 6);
  PutU16(in.gif, screenWidth);
  PutU16(in.gif, screenHeight);
  in.gif.insert(in.gif.end(), {0xF7, 0x00, 0x00});  // 256-entry global colour table
  for (int i = 0; i < 256; ++i) in.gif.insert(in.gif.end(), 3, static_cast<uint8_t>(i));
  for (const Frame& f : in.frames) {
    const auto data = qv::EncodeImageData(8, f.pixels);
    in.imageData.insert(in.imageData.end(), data.begin(), data.end());
    in.gif.push_back(0x2C);
    PutU16(in.gif, 0);
    PutU16(in.gif, 0);
    PutU16(in.gif, f.width);
    PutU16(in.gif, f.height);
    in.gif.push_back(0x00);
    in.gif.insert(in.gif.end(), data.begin(), data.end());
    in.pixelCount += f.pixels.size();
  }
  in.gif.push_back(0x3B);
  return in;
}

const Input& Photo() {
  static const Input in = Build({PhotoLike(1165, 859, 1, 0.3)});
  return in;
}
const Input& Large() {
  static const Input in = Build({PhotoLike(4000, 3000, 2, 1.1)});
  return in;
}
const Input& Animation() {
  static const Input in = [] {
    std::vector<Frame> frames;
    for (int i = 0; i < 200; ++i) frames.push_back(AnimationFrame(480, 270, i));
    return Build(std::move(frames));
  }();
  return in;
}

struct NullSink final : qv::LzwWarningSink {
  void Warning(const char*) override {}
};

using DecodeFn = void (*)(qv::TStream&, const LzwTarget&, qv::LzwWarningSink&);

// Decodes every frame of the input once; answers false if a pixel differs from the source.
bool DecodeOurs(DecodeFn decode, const Input& in, TMemoryStream& stream,
                std::vector<std::vector<uint8_t>>& out) {
  NullSink sink;
  stream.SetPosition(0);
  for (size_t i = 0; i < in.frames.size(); ++i) {
    const Frame& f = in.frames[i];
    decode(stream, LzwTarget{out[i].data(), f.width, f.height, false}, sink);
  }
  return stream.Position() == static_cast<int64_t>(in.imageData.size());
}

struct MemorySource {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* src = static_cast<MemorySource*>(gif->UserData);
  const size_t n = std::min<size_t>(static_cast<size_t>(count), src->bytes->size() - src->at);
  std::memcpy(buffer, src->bytes->data() + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

bool DecodeGiflib(const Input& in, std::vector<std::vector<uint8_t>>& out) {
  MemorySource src{&in.gif, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadMemory, &error);
  if (gif == nullptr) return false;
  bool ok = true;
  size_t frame = 0;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      ok = false;
      break;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR || frame >= out.size()) {
        ok = false;
        break;
      }
      const int count = gif->Image.Width * gif->Image.Height;
      if (DGifGetLine(gif, out[frame++].data(), count) == GIF_ERROR) {
        ok = false;
        break;
      }
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      DGifGetExtension(gif, &code, &ext);
      while (ext != nullptr) DGifGetExtensionNext(gif, &ext);
    }
  } while (record != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  return ok && frame == out.size();
}

std::vector<std::vector<uint8_t>> Buffers(const Input& in) {
  std::vector<std::vector<uint8_t>> out;
  for (const Frame& f : in.frames) out.emplace_back(f.pixels.size());
  return out;
}

bool SameAsSource(const Input& in, const std::vector<std::vector<uint8_t>>& out) {
  for (size_t i = 0; i < in.frames.size(); ++i) {
    if (out[i] != in.frames[i].pixels) return false;
  }
  return true;
}

// Our decoder or the oracle, through the same stream and buffers.
template <const Input& (*MakeInput)(), DecodeFn Decode>
void BM_Ours(benchmark::State& state) {
  const Input& in = MakeInput();
  TMemoryStream stream(in.imageData);
  auto out = Buffers(in);
  if (!DecodeOurs(Decode, in, stream, out) || !SameAsSource(in, out)) {
    state.SkipWithError("decoded pixels differ from the source");
    return;
  }
  for (auto _ : state) {
    DecodeOurs(Decode, in, stream, out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.pixelCount));
}

template <const Input& (*MakeInput)()>
void BM_Quorvel(benchmark::State& state) {
  BM_Ours<MakeInput, qv::DecodeLzw>(state);
}

template <const Input& (*MakeInput)()>
void BM_Oracle(benchmark::State& state) {
  BM_Ours<MakeInput, qv::DecodeLzwOracle>(state);
}

template <const Input& (*MakeInput)()>
void BM_Giflib(benchmark::State& state) {
  const Input& in = MakeInput();
  auto out = Buffers(in);
  if (!DecodeGiflib(in, out) || !SameAsSource(in, out)) {
    state.SkipWithError("giflib could not decode the input");
    return;
  }
  for (auto _ : state) {
    DecodeGiflib(in, out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.pixelCount));
}

BENCHMARK(BM_Quorvel<Photo>)->Name("Photo1165x859/Quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oracle<Photo>)->Name("Photo1165x859/Oracle")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib<Photo>)->Name("Photo1165x859/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quorvel<Large>)->Name("Photo4000x3000/Quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oracle<Large>)->Name("Photo4000x3000/Oracle")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib<Large>)->Name("Photo4000x3000/giflib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Quorvel<Animation>)->Name("Animation200/Quorvel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oracle<Animation>)->Name("Animation200/Oracle")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib<Animation>)->Name("Animation200/giflib")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
