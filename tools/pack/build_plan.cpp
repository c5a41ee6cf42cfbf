#include "tools/pack/build_plan.h"

#include <optional>

#include "tools/lib/payload_text.h"
#include "tools/pack/args.h"
#include "tools/pack/command_line.h"
#include "tools/pack/build_checks.h"
#include "tools/pack/viewer_location.h"

namespace pellux {

namespace {
// The viewers read payload texts in Windows-1252: the text given in the
// command line's character set is stored in that one.
std::vector<uint8_t> StoredText(const std::string& option, const std::string& given,
                                std::vector<std::string>& warnings) {
  const std::optional<std::string> utf8 = Utf8FromCommandLine(given);
  const std::optional<Windows1252Text> stored = utf8 ? Windows1252FromUtf8(*utf8) : std::nullopt;
  if (!stored) {
    warnings.push_back(option + ": the text is not valid in the command line's character set; it is stored as "
                       "given, byte for byte");
    return std::vector<uint8_t>(given.begin(), given.end());
  }
  for (const std::string& character : stored->missing)
    warnings.push_back(option + ": " + CharacterName(character) +
                       " has no Windows-1252 form, the text the viewers read; it is stored as '?'");
  return std::vector<uint8_t>(stored->bytes.begin(), stored->bytes.end());
}

}  // namespace

BuildPlan ParseBuildArguments(const std::vector<std::string>& args, TInputFiles& inputs, bool withOutput) {
  TArgCursor cursor(args);
  BuildPlan plan;
  plan.viewer = DefaultViewerPath();
  while (!cursor.done()) {
    std::string option = cursor.next();
    if (cursor.positional()) throw UsageError{"unexpected argument '" + option + "'"};
    if (option == "-o" && withOutput) {
      plan.out = cursor.value(option);
    } else if (option == "--viewer") {
      plan.viewer = cursor.value(option);
    } else if (option == "--strict") {
      plan.strict = true;
    } else if (option == "--gif") {
      std::string name = cursor.value(option);
      plan.gifs.emplace_back(name, plan.sections.size());
      plan.sections.push_back({1, inputs.Read(name)});
      plan.anyPicture = true;
    } else if (option == "--author" || option == "--homepage") {
      plan.texts.push_back(plan.sections.size());
      plan.sections.push_back({uint8_t(option == "--author" ? 3 : 4), StoredText(option, cursor.value(option), plan.textWarnings)});
    } else if (option == "--media") {
      std::string name = cursor.value(option);
      plan.media.emplace_back(name, plan.sections.size());
      plan.sections.push_back({2, inputs.Read(name)});
    } else if (option == "--soundfont") {
      plan.soundFont = inputs.Read(cursor.value(option));
      CheckSoundFont(*plan.soundFont);
    } else if (option == "--section") {
      std::string argument = cursor.value(option);
      auto colon = argument.find(':');
      if (colon == std::string::npos) throw UsageError{"--section takes KIND:FILE"};
      auto kind = static_cast<uint8_t>(ParseInteger(argument.substr(0, colon), 0, 255, "section kind"));
      plan.sections.push_back({kind, inputs.Read(argument.substr(colon + 1))});
      if (kind == 1) plan.anyPicture = true;
    } else {
      throw UsageError{"unknown option '" + option + "'"};
    }
  }
  if (withOutput && plan.out.empty()) throw UsageError{"-o OUT is required"};
  // The sound font goes first of all: media sections open their players as
  // they are read.
  if (plan.soundFont) {
    plan.sections.insert(plan.sections.begin(), {5, std::move(*plan.soundFont)});
    for (auto* list : {&plan.gifs, &plan.media})
      for (auto& entry : *list) ++entry.second;
    for (size_t& index : plan.texts) ++index;
  }
  return plan;
}

void CheckBuildPlan(const BuildPlan& plan, TCheckReport& report) {
  std::optional<PictureFacts> shown;
  for (const auto& [name, index] : plan.gifs) {
    PictureFacts facts = CheckPicture(plan.sections[index].data, name, report);
    CheckPictureSize(facts, name, report);
    shown = std::move(facts);
  }
  if (plan.gifs.size() > 1) report.Warn("several --gif pictures: the viewer shows only the last one");
  if (!plan.anyPicture) report.Warn("no --gif: the presentation shows only a black window");

  std::vector<SoundPackage> packages;
  for (const auto& [name, index] : plan.media) {
    SoundPackage package = ReadMediaArchive(plan.sections[index].data, name);
    package.origin = "--media " + name;
    CheckPackageSounds(package);
    packages.push_back(std::move(package));
  }
  // A raw picture section after the last --gif is the one shown, unread.
  size_t lastPicture = 0;
  for (size_t i = 0; i < plan.sections.size(); ++i)
    if (plan.sections[i].kind == 1) lastPicture = i;
  if (shown && plan.gifs.back().second != lastPicture) shown.reset();
  if (shown && shown->hidden) {
    CheckPackageSounds(*shown->hidden);
    packages.push_back(*shown->hidden);
  }
  CheckSlots(PlanSlots(packages), shown ? &*shown : nullptr, report);

  for (const std::string& warning : plan.textWarnings) report.Warn(warning);
  for (size_t index : plan.texts) {
    const TPayloadSectionData& section = plan.sections[index];
    const std::string text(section.data.begin(), section.data.end());
    if (section.kind == 3) CheckAuthorText(text, report);
    if (section.kind == 4) CheckHomepageText(text, report);
  }
  report.Finish();
}

}  // namespace pellux
