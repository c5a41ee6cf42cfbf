#pragma once
// The main window: reads the presentation from the program's own file,
// shows its picture animated and starts its sounds.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/media_slot.h"
#include "platform/core/shared_bytes.h"
#include "platform/core/streams.h"
#include "platform/threads/thread.h"
#include "platform/ui/controls.h"

namespace pellux {

class TFishImage;
class TGIFImage;
class TGIFProperties;
class TPelluxViewerParts;

inline constexpr const char* kViewerCaption = "Pellux Executable Viewer 1.1b";
inline constexpr const char* kDefaultAuthorText = "Pellux";
inline constexpr const char* kDefaultHomePage = "https://pellux-viewer.example/";
inline constexpr int kDesignClientWidth = 392;
inline constexpr int kDesignClientHeight = 291;

class TPelluxViewer : public TForm {
public:
  // Creates the window and runs its creation handler; an exception that
  // escapes it is shown in the standard exception box and the window keeps
  // the state reached. `ownFile` opens the file the payload is read from
  // (the program's own executable unless a test says otherwise).
  // `onSoundCommand` becomes OnSoundCommand before the creation handler
  // runs, so that it hears the sounds a still picture starts there.
  using TFileOpener = std::function<std::unique_ptr<TStream>()>;
  using TSoundCommandListener = std::function<void(int slot, bool play)>;
  static std::unique_ptr<TPelluxViewer> Create(TFileOpener ownFile = {}, TSoundCommandListener onSoundCommand = {});
  ~TPelluxViewer() override;

  // Components.
  TImage Image1;
  TMenuItem* File1 = nullptr;
  TMenuItem* Exit1 = nullptr;
  TMenuItem* About1 = nullptr;
  TGIFProperties* AboutDialog = nullptr;  // created by the entry, not owned

  // Fields.
  bool HasSound = false;
  std::string CurrentMidi;
  std::string CurrentMp3;
  std::array<TMedia, kMediaSlots + 1> Media{};  // slots 1..32; [0] unused
  uint16_t MediaCount = 0;
  std::string AuthorText;
  std::string HomePageText;
  bool PayloadMissing = false;
  std::unique_ptr<TSharedBytesStream> GifStream;  // the GIF section, shared with the picture

  // Handlers.
  void FormCreate(void* sender);
  void FormActivate(void* sender);
  void FormKeyPress(void* sender, char& key);
  void FormDestroy(void* sender);
  void Exit1Click(void* sender);
  void About1Click(void* sender);
  // The picture's OnBeforeFrame: starts the sounds of the frame about to
  // be painted. Anything but a painter as sender changes nothing.
  void OnAnimate(TThread* sender);
  // A picture of one frame starts every sound at once.
  void PlayEverySound();
  // Told of every play and stop the frames cause (slot, true for play);
  // lets tools and tests follow the presentation's sound track.
  TSoundCommandListener OnSoundCommand;
  void ExtractPellux(TStream& stream, uint8_t layout);
  // Closes a slot's player and deletes its file; the player stays.
  void CloseSlotSound(TMedia& slot);
  // The same, and the slot becomes empty.
  void ReleaseSlot(TMedia& slot);

  // The module parts the window holds (picture, hidden reader, archive,
  // temporary folder); defined where those modules are linked.
  TPelluxViewerParts& Parts() { return *parts_; }
  // The shared picture (null until attached), and the hidden data reader.
  TGIFImage* Picture();
  TFishImage* FishImage() const;

protected:
  void Resized() override;

private:
  TPelluxViewer();
  void BuildDesign();
  void ReadSections(TStream& file, const struct TPayloadDirectory& directory);
  void RestoreAndExtract(TMemoryStream& archive, uint8_t layout);
  void UseCarriedSoundFont(TStream& file, const struct TPayloadSection& section);
  std::unique_ptr<TMyMediaPlayer> FilePlayer(const std::string& name, const std::vector<uint8_t>& data);
  std::unique_ptr<TPelluxViewerParts> parts_;
  TFileOpener openOwnFile_;
};

}  // namespace pellux
