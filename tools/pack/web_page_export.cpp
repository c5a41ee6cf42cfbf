#include "tools/pack/web_page_export.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "gif/gif_image.h"
#include "gif/gif_unit_startup.h"
#include "platform/os/services.h"
#include "platform/core/streams.h"
#include "tools/lib/output_file.h"
#include "tools/lib/render_player.h"
#include "tools/lib/web_page.h"
#include "tools/pack/web_page_content.h"

namespace pellux {

namespace {
constexpr const char* kTemplateName = "pellux-page.html";

// The page's engine plays what the viewer would: a picture it cannot show
// is refused here rather than in the reader's browser.
void checkPicture(const std::vector<uint8_t>& gif, const std::string& show) {
  InitializeGIFUnit();
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  stream.SetPosition(0);
  TGIFImage image;
  try {
    image.LoadFromStream(stream);
    render_player::CheckRenderable(image);
  } catch (const std::exception& e) {
    throw std::runtime_error(show + ": its picture cannot be shown: " + e.what());
  }
  if (image.GetEmpty()) throw std::runtime_error(show + ": its picture has no frames to show");
}
}  // namespace

std::string WebPageTemplatePath() {
  const std::string self = OwnExecutablePath();
#ifdef _WIN32
  const auto slash = self.find_last_of("/\\");
#else
  const auto slash = self.find_last_of('/');
#endif
  const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  // Beside pellux-pack in a build tree, with the viewer when installed.
  for (const std::string& path : {folder + "/" + kTemplateName,
                                  folder + "/" PELLUX_VIEWER_FROM_BINDIR "/" + kTemplateName})
    if (::access(path.c_str(), R_OK) == 0) return path;
  return "";
}

void ExportWebPage(InputFiles& inputs, const std::string& show, const std::string& out, const WebPageOptions& options) {
  const std::string templatePath = WebPageTemplatePath();
  if (templatePath.empty())
    throw std::runtime_error(
        "this pellux-pack was built without the web page engine (it is built where Debian's emscripten is "
        "installed, or by scripts/build-web): it cannot write a web page");
  TWebPageContent content = ReadWebPageContent(inputs.Read(show), show);
  checkPicture(content.gif, show);
  content.title = options.title;
  const std::vector<uint8_t> templateBytes = inputs.Read(templatePath);
  const std::string page = FillWebPage(std::string(templateBytes.begin(), templateBytes.end()), content);
  inputs.RefuseAsOutput(out);
  OutputFile file(out, OutputRules{.standardOutput = true});
  file.Write(page.data(), page.size());
  file.Commit();
  for (const TWebPageSound& sound : content.sounds)
    if (sound.data.empty()) std::fprintf(stderr, "pellux-pack: warning: %s: %s\n", show.c_str(), sound.note.c_str());
}

}  // namespace pellux
