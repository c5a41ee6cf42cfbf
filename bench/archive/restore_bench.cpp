// Restore throughput in bytes of restored output per second, for both entry
// methods, with zlib's own one-shot uncompress of the same data as the
// yardstick (whole, and in the archive's 16384-byte blocks).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/backup_file.h"
#include "platform/core/streams.h"
#include "tests/archive/mixed_content.h"
#include "tools/lib/archive_writer.h"

using namespace pellux;

namespace {
using Bytes = std::vector<uint8_t>;
// 4 MiB, the restored size of one iteration in every benchmark here.
constexpr size_t kDataSize = 4 << 20;

// Package-like content: text, runs of equal bytes and stretches of noise.
const Bytes& Content() {
  static const Bytes data = MixedContent(kDataSize, 42);
  return data;
}

void RestoreArchive(benchmark::State& state, TArchiveMethod method) {
  TMemoryStream archive;
  WriteArchive(archive, {{"package", 0, Content()}}, {"", method, false});
  TMemoryStream restored;
  TBackupFile backup;
  for (auto _ : state) {
    // RestoreStream reads from the current position, so without the rewind the second iteration
    // would start at the archive's end. The destination needs none, as it is written from its
    // start.
    archive.SetPosition(0);
    if (!backup.RestoreStream(&archive, &restored)) state.SkipWithError("restore failed");
    benchmark::DoNotOptimize(restored.Memory());
  }
  // Compared once after the loop, so the check costs no measured time; it sees the output of the
  // last iteration.
  if (restored.Bytes() != Content()) state.SkipWithError("restored bytes differ");
  // Counts restored bytes rather than archive bytes, so that the rates of both methods and of
  // plain zlib can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
  state.counters["archive_bytes"] = static_cast<double>(archive.Bytes().size());
}

void BM_RestoreStream_EC2(benchmark::State& state) { RestoreArchive(state, TArchiveMethod::ec2); }
void BM_RestoreStream_ECS(benchmark::State& state) { RestoreArchive(state, TArchiveMethod::ecs); }

// zlib's uncompress over chunks of `chunk` bytes compressed one by one.
void Uncompress(benchmark::State& state, size_t chunk) {
  const Bytes& data = Content();
  std::vector<Bytes> packed;
  for (size_t pos = 0; pos < data.size(); pos += chunk) {
    const size_t size = std::min(chunk, data.size() - pos);
    // compressBound gives the worst-case size to allocate. compress2 then overwrites packedSize
    // with the real length, to which the block is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    Bytes block(packedSize);
    compress2(block.data(), &packedSize, data.data() + pos, static_cast<uLong>(size), Z_BEST_COMPRESSION);
    block.resize(packedSize);
    packed.push_back(std::move(block));
  }
  Bytes out(data.size());
  for (auto _ : state) {
    size_t pos = 0;
    for (const Bytes& block : packed) {
      // outSize goes in as the room left in the output and comes back as the bytes produced, which
      // moves pos to where the next block belongs.
      uLongf outSize = static_cast<uLongf>(out.size() - pos);
      if (uncompress(out.data() + pos, &outSize, block.data(), static_cast<uLong>(block.size())) != Z_OK)
        state.SkipWithError("uncompress failed");
      pos += outSize;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != data) state.SkipWithError("uncompressed bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
}

void BM_ZlibUncompress_Whole(benchmark::State& state) { Uncompress(state, kDataSize); }
void BM_ZlibUncompress_16KBlocks(benchmark::State& state) { Uncompress(state, kZlibInputBlockSize); }
}  // namespace

BENCHMARK(BM_RestoreStream_EC2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreStream_ECS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress_16KBlocks)->Unit(benchmark::kMillisecond);
