// Read-only mappings of files as shared bytes: the bytes are the file's,
// giving pages back changes none of them, and a stream walking mapped bytes
// keeps only the last stretch resident. The same tests run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/shared_bytes.h"
#include "platform/os/file_mapping.h"
#include "platform/os/own_executable.h"

using namespace pellux;
namespace fs = std::filesystem;

namespace {

class FileMappingTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("pellux-mapping-test-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A file of `size` bytes that differ from page to page and within one.
  std::string MakeFile(const std::string& name, size_t size) {
    contents_.resize(size);
    for (size_t i = 0; i < size; ++i) contents_[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(contents_.data()), std::streamsize(size));
    return path;
  }
  std::vector<uint8_t> Part(size_t offset, size_t size) const {
    return std::vector<uint8_t>(contents_.begin() + offset, contents_.begin() + offset + size);
  }
  static std::vector<uint8_t> Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

  fs::path dir_;
  std::vector<uint8_t> contents_;
};

#ifdef __linux__
// The process's resident kB of the mapping that holds `address`.
long ResidentKbAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

void Touch(std::span<const uint8_t> bytes) {
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < bytes.size(); i += 512) sink = sink + bytes[i];
}
#endif

TEST_F(FileMappingTest, MapsAPartWithTheFilesBytesAndKeepsThemWhenPagesAreGivenBack) {
  // Offsets off the page and the system's mapping boundaries (64 kB on Windows).
  const std::string path = MakeFile("part.bin", 3 * 65536 + 123);
  struct Case {
    size_t offset, size;
  } cases[] = {{0, 10}, {70001, 100000}, {65536, 65536}, {3 * 65536 + 120, 3}, {5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
    std::shared_ptr<const TFileMapping> mapping = TFileMapping::Map(path, int64_t(c.offset), int64_t(c.size));
    ASSERT_EQ(Copy(mapping->Bytes()), Part(c.offset, c.size));
    mapping->GiveBack(mapping->Bytes().subspan(std::min<size_t>(c.size, 4000)));
    EXPECT_EQ(Copy(mapping->Bytes()), Part(c.offset, c.size));
    mapping->GiveBack(mapping->Bytes());
    EXPECT_EQ(Copy(mapping->Bytes()), Part(c.offset, c.size));
  }
  // Heap bytes give nothing back: they would be lost.
  TSharedBytes heap = SharedHeapBytes(Part(0, 20000));
  heap->GiveBack(heap->Bytes());
  EXPECT_EQ(Copy(heap->Bytes()), Part(0, 20000));
}

#ifdef __linux__
TEST_F(FileMappingTest, GivenBackPagesLeaveTheResidentSetAsDoAStreamWalksAndPartsReadersAreDoneWith) {
  const int64_t step = TSharedBytesStream::kGiveBackStep;
  const std::string path = MakeFile("walk.bin", size_t(3 * step + 5000));
  std::shared_ptr<const TFileMapping> mapping = TFileMapping::Map(path, 100, 3 * step);
  const void* at = mapping->Bytes().data();
  Touch(mapping->Bytes());
  EXPECT_GE(ResidentKbAt(at), 3 * step / 1024 - 8);
  mapping->GiveBack(mapping->Bytes());
  // The two part pages at the ends stay.
  EXPECT_LE(ResidentKbAt(at), 8);

  TSharedBytesStream stream(mapping);
  std::vector<uint8_t> read(size_t(3 * step));
  for (size_t done = 0; done < read.size(); done += 65536) {
    ASSERT_EQ(stream.Read(read.data() + done, 65536), 65536);
    EXPECT_LE(ResidentKbAt(at), (step + 65536) / 1024 + 8) << "at " << done;
  }
  EXPECT_EQ(read, Part(100, read.size()));

  // A look at the size goes to the end and back: it passes nothing.
  Touch(mapping->Bytes());
  TSharedBytesStream looking(mapping);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(looking.Read(read.data(), 65536), 65536);
    EXPECT_EQ(looking.Size(), 3 * step);
  }
  EXPECT_GE(ResidentKbAt(at), 3 * step / 1024 - 8);

  // Parts a reader is done with go all at once, when they add up to a step.
  const size_t part = 65536;
  for (size_t done = 0; done + part < size_t(TByteStore::kDoneWithStep); done += part) {
    mapping->DoneWith(mapping->Bytes().subspan(done, part));
  }
  EXPECT_GE(ResidentKbAt(at), 3 * step / 1024 - 8);
  mapping->DoneWith(mapping->Bytes().subspan(0, part));
  EXPECT_LE(ResidentKbAt(at), 8);
  EXPECT_EQ(Copy(mapping->Bytes()), Part(100, size_t(3 * step)));
}
#endif

TEST_F(FileMappingTest, AMissingFileOrARangeOutsideTheFileIsAnError) {
  const std::string path = MakeFile("short.bin", 1000);
  try {
    TFileMapping::Map((dir_ / "missing.bin").string(), 0, 1);
    ADD_FAILURE() << "a missing file was mapped";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + (dir_ / "missing.bin").string());
  }
  struct Case {
    int64_t offset, size;
  } outside[] = {{0, 1001}, {1001, 0}, {999, 2}, {-1, 10}, {0, -1}, {1, INT64_MAX}};
  for (const Case& c : outside) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
    try {
      TFileMapping::Map(path, c.offset, c.size);
      ADD_FAILURE() << "mapped";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Stream read error");
    }
  }
  EXPECT_TRUE(TFileMapping::Map(path, 1000, 0)->Bytes().empty());
}

TEST_F(FileMappingTest, OnlyTheRunningProgramsOwnFileIsMapped) {
  std::unique_ptr<TFileStream> self = OpenOwnExecutable();
  const int64_t size = self->Size();
  TSharedBytes mapped = MapOwnExecutablePart(*self, size / 3, size / 3);
  ASSERT_NE(mapped, nullptr);
  std::vector<uint8_t> read(size_t(size / 3));
  self->SetPosition(size / 3);
  self->ReadBuffer(read.data(), int64_t(read.size()));
  EXPECT_EQ(Copy(mapped->Bytes()), read);
  EXPECT_EQ(MapOwnExecutablePart(*self, size, 1), nullptr) << "past its end";

  // A file that could be cut under the mapping is read instead.
  TFileStream other(MakeFile("presentation.bin", 5000), kOwnFileMode);
  EXPECT_EQ(MapOwnExecutablePart(other, 0, 100), nullptr);
  TMemoryStream memory;
  EXPECT_EQ(MapOwnExecutablePart(memory, 0, 0), nullptr);
}

}  // namespace
