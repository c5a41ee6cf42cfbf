#include "tools/lib/soundfont_writer.h"

#include <cmath>
#include <numbers>
#include <cstring>
#include <string>

namespace pellux {

namespace {

class TBytes {
public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void Tag(const char* tag) { out.insert(out.end(), tag, tag + 4); }
  // A fixed-size, zero-padded name.
  void Name(const std::string& name, size_t size) {
    for (size_t i = 0; i < size; ++i) U8(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
  void Append(const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }
  std::vector<uint8_t> out;
};

std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body) {
  TBytes b;
  b.Tag(tag);
  b.U32(static_cast<uint32_t>(body.size()));
  b.Append(body);
  if (body.size() & 1) b.U8(0);
  return b.out;
}

std::vector<uint8_t> List(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
  TBytes body;
  body.Tag(type);
  for (const auto& c : chunks) body.Append(c);
  return Chunk("LIST", body.out);
}

// 441 Hz at 44100 Hz: exactly 100 samples a period, so the loop is seamless.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kPeriod = 100;
constexpr uint32_t kSampleLength = kPeriod * 20;
constexpr uint16_t kGenInstrument = 41, kGenSampleModes = 54, kGenSampleId = 53, kGenReleaseVolEnv = 38;

}  // namespace

std::vector<uint8_t> MakeSineSoundFont() {
  TBytes ifil, isng, inam;
  ifil.U16(2);
  ifil.U16(1);
  isng.Name("EMU8000", 8);
  inam.Name("Sine test bank", 16);
  auto info = List("INFO", {Chunk("ifil", ifil.out), Chunk("isng", isng.out), Chunk("INAM", inam.out)});

  TBytes smpl;
  for (uint32_t i = 0; i < kSampleLength; ++i)
    smpl.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(24000 * std::sin(2 * std::numbers::pi * i / kPeriod)))));
  for (int i = 0; i < 46; ++i) smpl.U16(0);  // the silence every sample is followed by
  auto sdta = List("sdta", {Chunk("smpl", smpl.out)});

  // 128 melodic presets of bank 0 and the drum kit, each one zone naming instrument 0.
  TBytes phdr, pbag, pgen;
  uint16_t presetCount = 0;
  auto preset = [&](uint16_t program, uint16_t bank) {
    phdr.Name("Sine " + std::to_string(program), 20);
    phdr.U16(program);
    phdr.U16(bank);
    phdr.U16(presetCount);  // its bag
    phdr.U32(0);
    phdr.U32(0);
    phdr.U32(0);
    pbag.U16(presetCount);  // its generator
    pbag.U16(0);
    pgen.U16(kGenInstrument);
    pgen.U16(0);
    ++presetCount;
  };
  for (uint16_t program = 0; program < 128; ++program) preset(program, 0);
  preset(0, 128);
  phdr.Name("EOP", 20);
  phdr.U16(0);
  phdr.U16(0);
  phdr.U16(presetCount);
  phdr.U32(0);
  phdr.U32(0);
  phdr.U32(0);
  pbag.U16(presetCount);
  pbag.U16(0);
  pgen.U16(0);
  pgen.U16(0);
  std::vector<uint8_t> noModulator(10, 0);

  TBytes inst, ibag, igen, shdr;
  inst.Name("Sine", 20);
  inst.U16(0);
  inst.Name("EOI", 20);
  inst.U16(1);
  ibag.U16(0);
  ibag.U16(0);
  ibag.U16(3);
  ibag.U16(0);
  igen.U16(kGenReleaseVolEnv);
  igen.U16(static_cast<uint16_t>(-1200));  // a quarter-second release
  igen.U16(kGenSampleModes);
  igen.U16(1);  // looped
  igen.U16(kGenSampleId);
  igen.U16(0);
  igen.U16(0);
  igen.U16(0);
  shdr.Name("Sine", 20);
  shdr.U32(0);
  shdr.U32(kSampleLength);
  shdr.U32(kPeriod * 2);
  shdr.U32(kSampleLength - kPeriod * 2);
  shdr.U32(kRate);
  shdr.U8(69);                     // A4, 440 Hz: 441 Hz is 4 cents sharp of it
  shdr.U8(static_cast<uint8_t>(-4));
  shdr.U16(0);
  shdr.U16(1);  // mono
  shdr.Name("EOS", 20);
  for (int i = 0; i < 5; ++i) shdr.U32(0);
  shdr.U8(0);
  shdr.U8(0);
  shdr.U16(0);
  shdr.U16(0);
  auto pdta = List("pdta", {Chunk("phdr", phdr.out), Chunk("pbag", pbag.out), Chunk("pmod", noModulator),
                            Chunk("pgen", pgen.out), Chunk("inst", inst.out), Chunk("ibag", ibag.out),
                            Chunk("imod", noModulator), Chunk("igen", igen.out), Chunk("shdr", shdr.out)});

  TBytes body;
  body.Tag("sfbk");
  body.Append(info);
  body.Append(sdta);
  body.Append(pdta);
  return Chunk("RIFF", body.out);
}

}  // namespace pellux
