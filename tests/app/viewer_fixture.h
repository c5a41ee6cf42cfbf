#pragma once
// Builds viewer copies in memory and runs the main window's creation on
// them with the headless backend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/viewer_form.h"
#include "platform/headless/headless_backend.h"
#include "tools/lib/payload_writer.h"

namespace pellux {

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A stand-in executable image (filler bytes where a viewer's program would
// be) followed by a payload of the given sections.
inline std::vector<uint8_t> ViewerCopy(const std::vector<TPayloadSectionData>& sections) {
  std::vector<uint8_t> image(300, 0x7F);
  std::vector<uint8_t> payload = BuildPayload(sections, image.size());
  image.insert(image.end(), payload.begin(), payload.end());
  return image;
}

inline TPelluxViewer::TFileOpener FileOf(std::vector<uint8_t> bytes) {
  return [bytes] {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream->SetPosition(0);
    return std::unique_ptr<TStream>(std::move(stream));
  };
}

class ViewerTest : public ::testing::Test {
protected:
  void SetUp() override { ResetHeadless(); }
  void TearDown() override {
    viewer.reset();
    ResetHeadless();
  }
  TPelluxViewer& Start(std::vector<uint8_t> file) {
    viewer = TPelluxViewer::Create(FileOf(std::move(file)));
    return *viewer;
  }
  std::unique_ptr<TPelluxViewer> viewer;
};

}  // namespace pellux
