// Loads every GIF of the benchmark corpus from memory, with our reader (the whole picture: header,
// colour tables, extensions, frames and their LZW data), with giflib (every record, every
// frame's lines into buffers made beforehand) and, when built with a wuffs checkout, with wuffs
// (every frame into one indexed canvas made beforehand), and reports pixel bytes per second for
// each and the ratios. The corpus is bench/work/corpus (bench/make_corpus) or
// QUORVEL_BENCH_CORPUS; QUORVEL_BENCH_EXTRA names more folders of GIFs (colon-separated), such as
// wuffs's test/data.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef QUORVEL_WITH_WUFFS
#include "wuffs_peer.h"
#endif

#include "gif/frames.h"
#include "gif/picture.h"
#include "platform/stream.h"

namespace {

namespace fs = std::filesystem;

struct GiflibFrame {
  int width = 0, height = 0;
  bool interlaced = false;
  std::vector<uint8_t> pixels;  // rows as the data carries them
};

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

// Decodes every frame with giflib; with `grow`, frames are added to out as they come, else they
// are decoded into the buffers made by an earlier run. False on an error.
bool DecodeGiflib(const std::vector<uint8_t>& file, std::vector<GiflibFrame>& out, bool grow) {
  MemorySource src{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadMemory, &error);
  if (gif == nullptr) return false;
  bool ok = true;
  size_t frame = 0;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      ok = false;
      break;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        ok = false;
        break;
      }
      if (grow) {
        out.push_back({gif->Image.Width, gif->Image.Height, gif->Image.Interlace != 0,
                       std::vector<uint8_t>(size_t(gif->Image.Width) * size_t(gif->Image.Height))});
      }
      if (frame >= out.size()) {
        ok = false;
        break;
      }
      std::vector<uint8_t>& pixels = out[frame++].pixels;
      if (!pixels.empty() &&
          DGifGetLine(gif, pixels.data(), static_cast<int>(pixels.size())) == GIF_ERROR) {
        ok = false;
        break;
      }
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
        ok = false;
        break;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
          ok = false;
          break;
        }
      }
    }
  } while (ok && record != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  return ok && frame == out.size();
}

// giflib hands an interlaced frame's rows in data order; ours stores them top to bottom.
std::vector<uint8_t> TopDown(const GiflibFrame& f) {
  if (!f.interlaced) return f.pixels;
  std::vector<uint8_t> rows(f.pixels.size());
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  size_t k = 0;
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < f.height; y += kStep[pass], ++k) {
      std::memcpy(rows.data() + size_t(y) * size_t(f.width), f.pixels.data() + k * size_t(f.width),
                  size_t(f.width));
    }
  }
  return rows;
}

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
  uint64_t pixelBytes = 0;
  std::string problem;  // why the file cannot be measured, empty when it can
};

// Loads the file with our reader and with giflib and compares every frame's pixels.
void Check(CorpusFile& file) {
  std::vector<GiflibFrame> reference;
  if (!DecodeGiflib(file.bytes, reference, true)) {
    file.problem = "giflib could not decode the file";
    return;
  }
  qv::TMemoryStream stream{std::span<const uint8_t>(file.bytes)};
  qv::TGIFImage image;
  try {
    image.LoadFromStream(stream);
  } catch (const std::exception& e) {
    file.problem = std::string("our reader refuses the file: ") + e.what();
    return;
  }
  qv::TGIFImageList& frames = image.FrameList();
  if (static_cast<size_t>(frames.ItemCount()) != reference.size()) {
    file.problem = "frame counts differ";
    return;
  }
  for (size_t i = 0; i < reference.size(); ++i) {
    const qv::TGIFSubImage& frame = frames.FrameAt(static_cast<int>(i));
    const std::vector<uint8_t> expected = TopDown(reference[i]);
    if (static_cast<size_t>(frame.PixelCount()) != expected.size() ||
        (!expected.empty() && std::memcmp(frame.Pixels(), expected.data(), expected.size()) != 0)) {
      file.problem = "pixels of frame " + std::to_string(i) + " differ from giflib's";
      return;
    }
    file.pixelBytes += expected.size();
  }
}

void BM_Quorvel(benchmark::State& state, const CorpusFile* file) {
  if (!file->problem.empty()) {
    state.SkipWithError(file->problem.c_str());
    return;
  }
  qv::TMemoryStream stream{std::span<const uint8_t>(file->bytes)};
  for (auto _ : state) {
    stream.SetPosition(0);
    qv::TGIFImage image;
    image.LoadFromStream(stream);
    benchmark::DoNotOptimize(image.FrameList().ItemCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file->pixelBytes));
}

void BM_Giflib(benchmark::State& state, const CorpusFile* file) {
  std::vector<GiflibFrame> frames;
  if (!file->problem.empty() || !DecodeGiflib(file->bytes, frames, true)) {
    state.SkipWithError("giflib could not decode the file");
    return;
  }
  for (auto _ : state) {
    DecodeGiflib(file->bytes, frames, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file->pixelBytes));
}

#ifdef QUORVEL_WITH_WUFFS
void BM_Wuffs(benchmark::State& state, const CorpusFile* file) {
  quorvel_wuffs_peer* peer = quorvel_wuffs_peer_new();
  if (!file->problem.empty() ||
      quorvel_wuffs_peer_decode(peer, file->bytes.data(), file->bytes.size()) < 0) {
    quorvel_wuffs_peer_free(peer);
    state.SkipWithError("wuffs could not decode the file");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvel_wuffs_peer_decode(peer, file->bytes.data(), file->bytes.size()));
    benchmark::ClobberMemory();
  }
  quorvel_wuffs_peer_free(peer);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file->pixelBytes));
}
#endif

// Prints what the console reporter prints, then one line per file: the rates and the ratios.
// With repetitions each rate is the best one: on a shared machine the slow runs are the noise.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.rfind('/');
      auto it = run.counters.find("bytes_per_second");
      if (slash == std::string::npos || it == run.counters.end()) continue;
      rates_[name.substr(0, slash)][name.substr(slash + 1)].push_back(it->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %10s %11s %10s %12s %11s\n", "file", "ours MB/s", "giflib MB/s",
                "wuffs MB/s", "ours/giflib", "ours/wuffs");
    for (auto& [file, tools] : rates_) {
      const double ours = Best(tools["Quorvel"]), giflib = Best(tools["giflib"]);
      const double wuffs = Best(tools["wuffs"]);
      if (ours <= 0) continue;
      std::printf("%-44s %10.1f %11.1f %10.1f", file.c_str(), ours / 1e6, giflib / 1e6,
                  wuffs / 1e6);
      if (giflib > 0) {
        std::printf(" %11.2fx", ours / giflib);
      } else {
        std::printf(" %12s", "-");
      }
      if (wuffs > 0) {
        std::printf(" %10.2fx\n", ours / wuffs);
      } else {
        std::printf(" %11s\n", "-");
      }
    }
  }

 private:
  static double Best(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> rates_;
};

// The same three decoders, measured in turns: per file, rounds of one short slice each (about a
// millisecond of decoding), the fastest slice of each kept. On a shared machine whose speed drifts
// over seconds, the peers then meet the same conditions, where the benchmark library's runs of
// each one after the other meet different ones.
void RunInterleaved(const std::vector<std::unique_ptr<CorpusFile>>& files, int rounds) {
  using Clock = std::chrono::steady_clock;
  // Nanoseconds a decode over one slice of `perSlice` decodes.
  const auto slice = [](auto&& decode, int perSlice) {
    const auto start = Clock::now();
    for (int i = 0; i < perSlice; ++i) decode();
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    return took.count() / perSlice;
  };
  std::printf("%-44s %10s %11s %10s %12s %11s\n", "file", "ours MB/s", "giflib MB/s", "wuffs MB/s",
              "ours/giflib", "ours/wuffs");
  for (const auto& file : files) {
    if (!file->problem.empty()) continue;
    qv::TMemoryStream stream{std::span<const uint8_t>(file->bytes)};
    const auto ours = [&] {
      stream.SetPosition(0);
      qv::TGIFImage image;
      image.LoadFromStream(stream);
      benchmark::DoNotOptimize(image.FrameList().ItemCount());
    };
    std::vector<GiflibFrame> frames;
    DecodeGiflib(file->bytes, frames, true);
    const auto giflib = [&] {
      DecodeGiflib(file->bytes, frames, false);
      benchmark::ClobberMemory();
    };
    // Slices of about a millisecond, from one timed decode.
    const auto start = Clock::now();
    ours();
    const std::chrono::duration<double, std::nano> once = Clock::now() - start;
    const int perSlice = std::max(1, static_cast<int>(1e6 / std::max(once.count(), 1.0)));
    double oursNs = 1e300, giflibNs = 1e300, wuffsNs = 0;
#ifdef QUORVEL_WITH_WUFFS
    quorvel_wuffs_peer* peer = quorvel_wuffs_peer_new();
    const auto wuffs = [&] {
      benchmark::DoNotOptimize(
          quorvel_wuffs_peer_decode(peer, file->bytes.data(), file->bytes.size()));
      benchmark::ClobberMemory();
    };
    wuffsNs = 1e300;
#endif
    for (int round = 0; round < rounds; ++round) {
      oursNs = std::min(oursNs, slice(ours, perSlice));
      giflibNs = std::min(giflibNs, slice(giflib, perSlice));
#ifdef QUORVEL_WITH_WUFFS
      wuffsNs = std::min(wuffsNs, slice(wuffs, perSlice));
#endif
    }
#ifdef QUORVEL_WITH_WUFFS
    quorvel_wuffs_peer_free(peer);
#endif
    const auto rate = [&](double ns) {
      return ns > 0 ? static_cast<double>(file->pixelBytes) / ns * 1e3 : 0.0;
    };
    std::printf("%-44s %10.1f %11.1f %10.1f %11.2fx", file->name.c_str(), rate(oursNs),
                rate(giflibNs), rate(wuffsNs), giflibNs / oursNs);
    if (wuffsNs > 0) {
      std::printf(" %10.2fx\n", wuffsNs / oursNs);
    } else {
      std::printf(" %11s\n", "-");
    }
  }
}

std::vector<std::unique_ptr<CorpusFile>> LoadCorpus() {
  const char* env = std::getenv("QUORVEL_BENCH_CORPUS");
  const fs::path folder = env != nullptr ? fs::path(env) : fs::path(QUORVEL_BENCH_DEFAULT_CORPUS);
  std::vector<fs::path> folders{folder};
  if (const char* extra = std::getenv("QUORVEL_BENCH_EXTRA")) {
    std::string list = extra;
    for (size_t at = 0; at <= list.size();) {
      const size_t colon = std::min(list.find(':', at), list.size());
      if (colon > at) folders.emplace_back(list.substr(at, colon - at));
      at = colon + 1;
    }
  }
  std::vector<fs::path> paths;
  for (const fs::path& f : folders) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(f, error)) {
      if (entry.path().extension() == ".gif") paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::unique_ptr<CorpusFile>> files;
  for (const fs::path& path : paths) {
    auto file = std::make_unique<CorpusFile>();
    // Files of the extra folders carry their folder's name, so that equal names stay apart.
    file->name = path.parent_path() == folder
                     ? path.filename().string()
                     : path.parent_path().filename().string() + "/" + path.filename().string();
    std::ifstream in(path, std::ios::binary);
    file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Check(*file);
    files.push_back(std::move(file));
  }
  if (files.empty())
    std::fprintf(stderr, "no GIF files in %s (run bench/make_corpus)\n", folder.c_str());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Every decode takes its frames from the heap the one before gave them back to. Left to itself,
  // glibc may hand large frees back to the system and fault the pages in again at the next
  // decode, or not, by the sizes of the files measured before: a file's figure then depends on
  // its neighbours (animated_200.gif measured first: a third of its rate). Fixed thresholds keep
  // the heap as it is between decodes, for every file alike.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
  const auto files = LoadCorpus();
  // --interleaved[=ROUNDS]: the peers in turns (RunInterleaved) instead of the benchmark library.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--interleaved", 0) == 0) {
      const size_t eq = arg.find('=');
      RunInterleaved(files, eq == std::string::npos ? 30 : std::max(1, std::atoi(&arg[eq + 1])));
      return 0;
    }
  }
  for (const auto& file : files) {
    // Ours and giflib side by side, file by file.
    benchmark::RegisterBenchmark((file->name + "/Quorvel").c_str(), BM_Quorvel, file.get())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((file->name + "/giflib").c_str(), BM_Giflib, file.get())
        ->Unit(benchmark::kMicrosecond);
#ifdef QUORVEL_WITH_WUFFS
    benchmark::RegisterBenchmark((file->name + "/wuffs").c_str(), BM_Wuffs, file.get())
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
