#include <gtest/gtest.h>

#include <random>

#include "archive/backup_file.h"
#include "tests/archive/mixed_content.h"
#include "tests/archive/restore_helpers.h"
#include "tools/lib/archive_writer.h"

using namespace pellux;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Archive(const std::vector<TArchiveEntry>& entries, TArchiveMethod method, bool fileList) {
  TMemoryStream stream;
  WriteArchive(stream, entries, {"title", method, fileList});
  return stream.Bytes();
}

class RoundTrip : public ::testing::TestWithParam<TArchiveMethod> {};

TEST_P(RoundTrip, FilesFromAFewBytesToMegabytes) {
  // Includes the empty file, and lengths at and next to 16384 and 32768.
  const size_t sizes[] = {0, 1, 5, 16383, 16384, 16385, 32768, 32769, 100000, 5'000'000};
  for (size_t size : sizes) {
    const Bytes data = MixedContent(size, static_cast<uint32_t>(size));
    const RestoreOutcome outcome = RunRestore(Archive({{"f.bin", 0, data}}, GetParam(), true));
    EXPECT_TRUE(outcome.result) << size;
    EXPECT_TRUE(outcome.reports.empty()) << size;
    EXPECT_TRUE(outcome.destination == data) << "restored bytes differ for a file of " << size;
  }
}

TEST_P(RoundTrip, IncompressibleAndUniformData) {
  std::mt19937 random(11);
  Bytes noise(200000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  const Bytes zeros(300000, 0);
  for (const Bytes& data : {noise, zeros}) {
    const Bytes archive = Archive({{"f", 0, data}}, GetParam(), false);
    const RestoreOutcome outcome = RunRestore(archive);
    EXPECT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.destination == data);
    // Stored fallback keeps noise from growing by more than the block framing.
    EXPECT_LT(archive.size(), data.size() + data.size() / 100 + 100);
  }
}

TEST_P(RoundTrip, EveryEntryIsWrittenFromTheStart) {
  const Bytes first = MixedContent(50000, 1);
  const Bytes second = MixedContent(20000, 2);
  Bytes expected = first;
  // The second entry overwrites only the front: the result is its 20000 bytes followed by the last
  // 30000 of the first, so the destination is neither appended to nor shortened.
  std::copy(second.begin(), second.end(), expected.begin());
  const RestoreOutcome outcome = RunRestore(Archive({{"a", 0, first}, {"b", 0, second}}, GetParam(), true));
  EXPECT_TRUE(outcome.result);
  EXPECT_TRUE(outcome.destination == expected);
}

// The names the lambda returns end the test names, so they have to be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::Values(TArchiveMethod::ec2, TArchiveMethod::ecs),
                         [](const auto& info) { return info.param == TArchiveMethod::ec2 ? "EC2" : "ECS"; });
}  // namespace
