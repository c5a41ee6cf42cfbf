#include "app/viewer_form.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/about_dialog.h"
#include "payload/payload_directory.h"
#include "app/viewer_parts.h"
#include "gif/gif_painter.h"
#include "platform/core/errors.h"
#include "platform/os/services.h"
#include "platform/sound/sound_service.h"
#include "platform/ui/application.h"

namespace pellux {

TPelluxViewerParts::TPelluxViewerParts() {
  // The archive component reports through the application's dialogs and
  // lets it handle pending messages between blocks.
  BackupFile1.Host.ShowErrorDialog = [](const std::string& caption, const std::string& text) {
    Application().ShowMessageBox(text, caption, TMsgDlgKind::mtError, mbOK);
  };
  BackupFile1.Host.ProcessMessages = [] { Application().ProcessMessages(); };
}

TPelluxViewer::TPelluxViewer() : Image1(this), parts_(std::make_unique<TPelluxViewerParts>()) { BuildDesign(); }

TPelluxViewer::~TPelluxViewer() { Destroy(); }

void TPelluxViewer::BuildDesign() {
  Name = "PelluxViewer";
  Caption = kViewerCaption;
  BorderStyle = TBorderStyle::bsSingle;
  Position = TPosition::poScreenCenter;
  Color = clBlack;
  Image1.Name = "Image1";
  Image1.Center = true;
  Image1.Stretch = false;

  Menu.clear();
  Menu.push_back(TMenuItem{"File1", "&File", nullptr, {TMenuItem{"Exit1", "E&xit", [this](void* s) { Exit1Click(s); }, {}}}});
  Menu.push_back(TMenuItem{"About1", "&About", [this](void* s) { About1Click(s); }, {}});
  File1 = &Menu[0];
  Exit1 = &Menu[0].Items[0];
  About1 = &Menu[1];

  OnActivate = [this](void* s) { FormActivate(s); };
  OnDestroy = [this](void* s) { FormDestroy(s); };
  OnKeyPress = [this](void* s, char& key) { FormKeyPress(s, key); };
  SetClientSize(kDesignClientWidth, kDesignClientHeight);
}

void TPelluxViewer::Resized() {
  // Image1 covers the whole client area.
  Image1.SetBounds(0, 0, ClientWidth(), ClientHeight());
  Image1.Resize(Color);
}

std::unique_ptr<TPelluxViewer> TPelluxViewer::Create(TFileOpener ownFile, TSoundCommandListener onSoundCommand) {
  std::unique_ptr<TPelluxViewer> viewer(new TPelluxViewer());
  viewer->OnSoundCommand = std::move(onSoundCommand);
  viewer->openOwnFile_ = ownFile ? std::move(ownFile) : TFileOpener([] {
    return std::unique_ptr<TStream>(OpenOwnExecutable());
  });
  try {
    viewer->FormCreate(viewer.get());
  } catch (const std::exception& error) {
    Application().ShowException(error);
  }
  return viewer;
}

TGIFImage* TPelluxViewer::Picture() { return dynamic_cast<TGIFImage*>(Image1.Picture().Graphic()); }

TFishImage* TPelluxViewer::FishImage() const { return parts_->FishImage.get(); }

void TPelluxViewer::FormCreate(void*) {
  // The hidden data reader, with an empty picture of its own.
  Parts().FishImage = TFishImage::Create();

  // Built-in texts.
  AuthorText = kDefaultAuthorText;
  HomePageText = kDefaultHomePage;

  // The payload of the program's own file.
  {
    std::unique_ptr<TStream> file = openOwnFile_();
    GifStream.reset();
    TPayloadDirectory directory = ReadPayloadDirectory(*file);
    PayloadMissing = false;
    if (directory.status != TPayloadStatus::psPresent) {
      file.reset();
      Application().ShowMessage("File access denied");
      PayloadMissing = true;
      return;
    }
    HasSound = false;
    ReadSections(*file, directory);
  }

  // One picture, owned by Image1 and read by the hidden data reader.
  {
    auto picture = std::make_unique<TGIFImage>();
    // Only shown, never edited: frames stay encoded until drawn.
    picture->CompactFrames = true;
    TGIFImage* shared = picture.get();
    Image1.Picture().SetGraphic(std::move(picture));
    FishImage()->SetCarrier(shared);
  }

  // Nothing more to show without a picture.
  if (!GifStream) return;

  // The picture, and whatever is hidden in its pixels.
  FishImage()->LoadCarrier(*GifStream);
  // Whatever the reading left resident of mapped bytes goes; frames touch
  // theirs again when they are drawn.
  GifStream->Shared()->GiveBack(GifStream->Bytes());

  // A package hidden in the picture.
  if (FishImage()->HasPayload()) {
    const TFishHeader& header = FishImage()->HiddenHeader();
    if ((header.Flags & 1) != 0 || header.PackageKind == 1) {
      TMemoryStream hidden;
      FishImage()->ExtractPayload(&hidden);
      hidden.SetPosition(0);
      RestoreAndExtract(hidden, static_cast<uint8_t>(header.PackageKind & 0xFF));
    }
  }

  // The window grows until the picture area holds the picture; it never
  // shrinks here. (Compared with the outer size, a picture a few rows or
  // columns larger than the area would stay cut off.)
  TGIFImage* picture = Picture();
  if (picture->GetWidth() > Image1.Width) SetOuterSize(picture->GetWidth() + kNominalFrameWidth, Height);
  if (picture->GetHeight() > Image1.Height) SetOuterSize(Width, picture->GetHeight() + kNominalFrameHeight);

  // Endless, threaded, straight onto Image1; sounds follow the frames.
  picture->SetPaintOptions(kViewerPaintOptions);
  picture->OnBeforeFrame = [this](TGIFPainter* painter) { OnAnimate(painter); };

  // A still's bitmap is built now, before the window's canvas exists: its
  // decoded pixels go as soon as the bitmap holds them, so the three are
  // never held together. A failed build is left to the first paint, which
  // reports it.
  if (picture->Frames().Count() == 1) {
    try {
      picture->Frames().SubImages(0)->BuildBitmapAhead();
    } catch (...) {
    }
  }

  // A still picture never reports a frame: every sound starts now.
  if (picture->Frames().Count() < 2) PlayEverySound();
}

void TPelluxViewer::ReadSections(TStream& file, const TPayloadDirectory& directory) {
  for (const TPayloadSection& section : directory.sections) {
    // The walk has checked that the section lies inside the file.
    file.SetPosition(section.dataOffset);
    switch (section.kind) {
      case skGif: {
        // Held once: the picture's frames refer into these bytes. Of the
        // running program's own file they are mapped, so they take no memory
        // of ours and leave the resident set once read; otherwise read.
        TSharedBytes bytes = MapOwnExecutablePart(file, section.dataOffset, section.length);
        if (!bytes) {
          std::vector<uint8_t> read;
          try {
            read.resize(section.length);
          } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SOutOfMemory);
          }
          file.ReadBuffer(read.data(), section.length);
          bytes = SharedHeapBytes(std::move(read));
        }
        GifStream = std::make_unique<TSharedBytesStream>(std::move(bytes));
        break;
      }
      case skMediaPackage: {
        TMemoryStream archive;
        archive.SetSize(section.length);
        file.ReadBuffer(archive.Memory(), section.length);
        archive.SetPosition(0);
        RestoreAndExtract(archive, 2);
        CurrentMidi.clear();
        HasSound = true;
        break;
      }
      case skAuthor:
      case skHomePage: {
        // Raw single-byte text under an 8-bit count.
        uint32_t take = std::min<uint32_t>(section.length, 255);
        std::string text(take, '\0');
        file.ReadBuffer(text.data(), take);
        (section.kind == skAuthor ? AuthorText : HomePageText) = std::move(text);
        break;
      }
      case skSoundFont:
        UseCarriedSoundFont(file, section);
        break;
      default:
        break;  // unknown kinds are passed over
    }
  }
}

namespace {

// A SoundFont 2 file is a RIFF file of form 'sfbk'.
bool IsSoundFontFile(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "sfbk", 4) == 0;
}

}  // namespace

void TPelluxViewer::UseCarriedSoundFont(TStream& file, const TPayloadSection& section) {
  std::vector<uint8_t> font(section.length);
  file.ReadBuffer(font.data(), section.length);
  // Anything else in the section is passed over, as an unknown kind is:
  // nothing goes to the private folder that the synthesizer could not use.
  if (!IsSoundFontFile(font)) return;
  // The synthesizer reads its font from a file; it goes with the sounds'
  // files when the window closes. Without it MIDI uses an installed font.
  try {
    platform_sound::PreferSoundFont(Parts().TempDir.WriteFile("soundfont.sf2", font.data(), font.size()));
  } catch (const Exception&) {
  }
}

void TPelluxViewer::RestoreAndExtract(TMemoryStream& archive, uint8_t layout) {
  TMemoryStream package;
  // The result is not looked at: whatever the restore left is read.
  Parts().BackupFile1.RestoreStream(&archive, &package);
  ExtractPellux(package, layout);
}

void TPelluxViewer::FormActivate(void*) {
  if (PayloadMissing || !GifStream) return;
  TGraphic* picture = Image1.Picture().Graphic();
  int pw = picture ? picture->GetWidth() : 0;
  int ph = picture ? picture->GetHeight() : 0;
  int w = Image1.Width;
  int h = Image1.Height;
  if (pw <= w && ph <= h)
    Image1.Stretch = false;
  else if (pw > w && ph > h)
    Image1.Stretch = true;
}

void TPelluxViewer::FormKeyPress(void*, char&) { Close(); }

void TPelluxViewer::Exit1Click(void*) { Close(); }

void TPelluxViewer::About1Click(void*) {
  if (!AboutDialog) return;
  AboutDialog->AuthorName.SetCaption(AuthorText);
  AboutDialog->HomePage.SetCaption(HomePageText);
  AboutDialog->ShowModal();
}

void TPelluxViewer::FormDestroy(void*) {
  // The picture goes first: freeing it stops its painters.
  Image1.Picture().SetGraphic(nullptr);
  // The hidden data reader forgets it.
  if (FishImage()) FishImage()->ReleaseCarrier();
  // Sounds and their files, then whatever is left of the private folder.
  for (int s = 1; s <= MediaCount; ++s) CloseSlotSound(Media[s]);
  Parts().TempDir.Remove();
}

}  // namespace pellux
