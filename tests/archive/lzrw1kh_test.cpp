/*
 * Tests the LZRW1KH decoder on blocks written by hand, and the compressor by decoding what it
 * produces. The handwritten blocks fix the format bit by bit and show where decoding stops on
 * damaged input; the round trips show that the two halves agree. Every decode except the size-zero
 * test goes through the Decode helpers, which also watch the bytes behind the output limit.
 */
#include "archive/lzrw1kh.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/lib/archive_lzrw1kh_compressor.h"

using namespace pellux;

namespace {
using Bytes = std::vector<uint8_t>;

// Decodes from a buffer of exactly the block's size, so that a sanitizer
// build sees any read past it.
Bytes Decode(const Bytes& block, size_t sourceSize) {
  Bytes source(block);
  // The 64 extra bytes of 0xEE act as a fence: a write past the limit changes one of them and the
  // loop below finds it.
  Bytes output(kLzrwBlockLimit + 64, 0xEE);
  const uint16_t n = Decompress(source.data(), output.data(), static_cast<uint16_t>(sourceSize));
  for (size_t i = kLzrwBlockLimit; i < output.size(); ++i) EXPECT_EQ(output[i], 0xEE) << "wrote past the buffer at " << i;
  output.resize(n);
  return output;
}
Bytes Decode(const Bytes& block) { return Decode(block, block.size()); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes RunItems(int count) {
  // One control word covers 16 items, so count may not exceed 16 unless the caller adds another
  // word.
  Bytes block{0x00, 0xFF, 0xFF};  // every item a run
  for (int i = 0; i < count; ++i) block.insert(block.end(), {0x00, 0x0F, 0xFF, 0x41});
  return block;
}

struct DecodeCase {
  const char* what;
  Bytes block;
  Bytes expected;
};

TEST(Lzrw1KHDecompress, DecodesTheItemsOfABlock) {
  Bytes seventeen{0x00, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) seventeen.push_back(static_cast<uint8_t>('a' + i));
  seventeen.insert(seventeen.end(), {0x00, 0x00, 'q'});

  // After the flag byte comes a control word, high byte first, whose top bit belongs to the first
  // item: 0 for a literal, 1 for a copy or run. A copy has a 12-bit offset and a 4-bit length less
  // 3, so 0x00 0x1F is 1 back and 15 + 3 = 18 bytes. Offset 0 means a run: 12 bits of length less
  // 16, then the byte to repeat.
  const DecodeCase cases[] = {
      {"stored block", {0x80, 1, 2, 3, 4}, {1, 2, 3, 4}},
      {"stored block of only the flag", {0x80}, {}},
      {"three literals", {0x00, 0x00, 0x00, 'a', 'b', 'c'}, Text("abc")},
      {"overlapping copy", {0x00, 0x20, 0x00, 'a', 'b', 0x00, 0x20}, Text("ababa")},
      {"shortest run", {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x41}, Bytes(16, 0x41)},
      {"longest run", {0x00, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41}, Bytes(4111, 0x41)},
      {"second control word after sixteen items", seventeen, Text("abcdefghijklmnopq")},
      {"longest copy from 1 back", {0x00, 0x40, 0x00, 'z', 0x00, 0x1F}, Bytes(19, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.block), c.expected) << c.what;
}

TEST(Lzrw1KHDecompress, CopiesFromFarBack) {
  // 4095 bytes of runs and literals, then a copy of offset 4095.
  Bytes block{0x00, 0x00, 0x00};
  Bytes expected;
  for (int i = 0; i < 16; ++i) {
    block.push_back(static_cast<uint8_t>(i));
    expected.push_back(static_cast<uint8_t>(i));
  }
  // Next word: a run of 4079 zero bytes, then a copy 4095 back of 5 bytes.
  block.insert(block.end(), {0xC0, 0x00, 0x00, 0x0F, 0xDF, 0x00, 0xFF, 0xF2});
  // The run length is 0xFDF + 16 = 4079, and with the 16 literals that makes 4095 bytes. The
  // copy's offset 0xFFF therefore reaches exactly the first byte.
  expected.insert(expected.end(), 4079, 0x00);
  for (int i = 0; i < 5; ++i) expected.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(Decode(block), expected);
}

TEST(Lzrw1KHDecompress, StopsInsideItsBuffersOnMalformedBlocks) {
  Bytes tooManyRuns = RunItems(9);  // 9 x 4111 bytes would pass 32783
  Bytes cutControlWord{0x00, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) cutControlWord.push_back('x');
  cutControlWord.push_back(0x00);

  // An item that is cut off, reaches before the output or would not fit is dropped whole and ends
  // the block, keeping what came before. Seven runs make 28777 bytes and an eighth would make
  // 32888, over 32783. A stored block is instead cut at the limit.
  const DecodeCase cases[] = {
      {"compressed block of one byte", {0x00}, {}},
      {"compressed block of two bytes", {0x00, 0x00}, {}},
      {"copy before the output start", {0x00, 0x80, 0x00, 0x00, 0x13, 'a'}, {}},
      {"copy reaching before the start", {0x00, 0x20, 0x00, 'a', 'b', 0x00, 0x30}, Text("ab")},
      {"copy cut off by the block end", {0x00, 0x40, 0x00, 'a', 0x00}, Text("a")},
      {"run cut off by the block end", {0x00, 0x40, 0x00, 'a', 0x00, 0x00, 0x00}, Text("a")},
      {"control word cut off", cutControlWord, Bytes(16, 'x')},
      {"runs past the output buffer", tooManyRuns, Bytes(7 * 4111, 0x41)},
      {"stored block larger than the output buffer", [] {
         Bytes b(40000, 0x55);
         b[0] = 0x80;
         return b;
       }(),
       Bytes(kLzrwBlockLimit, 0x55)},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.block), c.expected) << c.what;


  // 28777 bytes of runs, then copies of 18 bytes: 222 of them fit, the 223rd
  // would pass the buffer and ends the block.
  Bytes copies = RunItems(7);
  // Seven runs and these nine copies fill the 16 items of the first control word.
  for (int i = 0; i < 9; ++i) copies.insert(copies.end(), {0x00, 0x1F});
  for (int word = 0; word < 20; ++word) {
    copies.insert(copies.end(), {0xFF, 0xFF});
    for (int i = 0; i < 16; ++i) copies.insert(copies.end(), {0x00, 0x1F});
  }
  // 28777 + 222 * 18 = 32773; one more copy would reach 32791.
  EXPECT_EQ(Decode(copies), Bytes(28777 + 222 * 18, 0x41));
}

TEST(Lzrw1KHDecompress, SizeZeroWithAStaleStoredFlagDecodesNothing) {
  Bytes output(kLzrwBlockLimit, 0xEE);
  const uint8_t flag = 0x80;
  // The size has to be looked at before the flag, since a stored block's payload is the size less
  // one.
  EXPECT_EQ(Decompress(&flag, output.data(), 0), 0);
  EXPECT_EQ(output[0], 0xEE);
}

TEST(Lzrw1KHDecompress, ReadsOnlySourceSizeBytes) {
  // The bytes after sourceSize would be a run; they must not be decoded.
  const Bytes block{0x00, 0x40, 0x00, 'a', 0x00, 0x00, 0x00, 0x41};
  // Four bytes end right after 'a', although the control word announces a second item.
  EXPECT_EQ(Decode(block, 4), Text("a"));
}

Bytes RoundTrip(const Bytes& data) {
  TLzrw1KHCompressor compressor;
  const Bytes block = compressor.CompressBlock(data.data(), data.size());
  EXPECT_LE(block.size(), static_cast<size_t>(kLzrwBlockLimit));
  // The worst case is a stored block, the input plus its flag byte.
  EXPECT_LE(block.size(), data.size() + 1);
  return Decode(block);
}

TEST(Lzrw1KHCompressor, BlocksDecodeToTheirInput) {
  // A fixed seed gives the same inputs on every run.
  std::mt19937 random(7);
  Bytes noise(kLzrwInputBlockSize);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  Bytes text;
  const std::string words[] = {"frame ", "sound ", "picture ", "delay ", "loop ", "\r\n"};
  while (text.size() < kLzrwInputBlockSize) {
    const std::string& w = words[random() % 6];
    text.insert(text.end(), w.begin(), w.end());
  }
  text.resize(kLzrwInputBlockSize);
  Bytes mixed;
  // Round i adds 64 + i bytes, so the loop ends after 190 rounds and the offsets into text and
  // noise stay small.
  for (int i = 0; mixed.size() < 30000; ++i) {
    mixed.insert(mixed.end(), 17 + i % 5000, static_cast<uint8_t>(i));
    mixed.insert(mixed.end(), text.begin() + i, text.begin() + i + 40);
    mixed.insert(mixed.end(), noise.begin() + i, noise.begin() + i + 7);
  }
  // 4112 is one more than the longest run and 15 one less than the shortest.
  const Bytes inputs[] = {Bytes{}, Bytes{9}, Text("abcabcabcabcabcabcabcabcabc"), Bytes(kLzrwInputBlockSize, 0),
                          noise, text, mixed, Bytes(4112, 'r'), Bytes(15, 'r')};
  for (const Bytes& input : inputs) EXPECT_EQ(RoundTrip(input), input) << "input of " << input.size() << " bytes";
}

TEST(Lzrw1KHCompressor, StoresWhatDoesNotCompressAndPacksRuns) {
  std::mt19937 random(3);
  Bytes noise(1000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  TLzrw1KHCompressor compressor;
  const Bytes stored = compressor.CompressBlock(noise.data(), noise.size());
  ASSERT_EQ(stored.size(), noise.size() + 1);
  EXPECT_EQ(stored[0], kLzrwStoredFlag);

  const Bytes zeros(kLzrwInputBlockSize, 0);
  const Bytes packed = compressor.CompressBlock(zeros.data(), zeros.size());
  EXPECT_NE(packed[0], kLzrwStoredFlag);
  // One flag byte, two for the control word, one literal and eight runs of 4 bytes make 36.
  EXPECT_LT(packed.size(), 64u);  // eight runs and a literal
}
}  // namespace
