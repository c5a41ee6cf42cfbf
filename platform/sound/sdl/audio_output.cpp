#include "platform/sound/sdl/audio_output.h"

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#include "platform/sound/sdl/mixer.h"
#include "platform/sound/sdl/paced_silent_output.h"
#include "platform/sound/sdl/sdl_library.h"
#include "platform/sound/sdl/sdl_sound.h"

namespace pellux {

namespace platform_sound {

namespace {

// SDL's audio drivers log to stderr (the disk and dummy drivers at critical
// level); keep the other categories as SDL would print them.
SDL_LogOutputFunction sdlDefaultLog = nullptr;
void* sdlDefaultLogData = nullptr;

void FilteredSdlLog(void* data, int category, SDL_LogPriority priority, const char* message) {
  (void)data;
  if (category == SDL_LOG_CATEGORY_AUDIO) return;
  if (sdlDefaultLog) sdlDefaultLog(sdlDefaultLogData, category, priority, message);
}

// ALSA prints its configuration errors itself when there is no sound card.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAudioLibraries(const SdlCalls& sdl) {
  static std::once_flag once;
  std::call_once(once, [&sdl] {
    sdl.SDL_LogGetOutputFunction(&sdlDefaultLog, &sdlDefaultLogData);
    sdl.SDL_LogSetOutputFunction(FilteredSdlLog, nullptr);
    // SDL loads the same library at run time; the handler is global in it.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
      using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
      using SetHandler = int (*)(Handler);
      if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(SilentAlsaError);
      // The library stays loaded for the process: SDL uses it.
    }
  });
}

void Pull(void* user, Uint8* stream, int length) {
  auto* mixer = static_cast<TMixer*>(user);
  mixer->Render(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (2 * sizeof(float)));
}

}  // namespace

struct TAudioOutput::Device {
  std::shared_ptr<TMixer> mixer;
  const SdlCalls* sdl = SdlLibrary();
  std::unique_ptr<TPacedSilentOutput> silent;  // when no SDL output opened
  SDL_AudioDeviceID id = 0;
  bool subsystem = false;  // SDL_InitSubSystem succeeded
  bool dummyDriver = false;  // SDL_AudioInit("dummy") in use
  std::string driver;

  bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Pull;
    want.userdata = mixer.get();
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts to whatever the device takes.
    id = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (id == 0) return false;
    const char* name = sdl->SDL_GetCurrentAudioDriver();
    driver = name ? name : "";
    sdl->SDL_PauseAudioDevice(id, 0);
    return true;
  }

  void Open() {
    if (sdl && OpenSdl()) return;
    silent = std::make_unique<TPacedSilentOutput>(mixer);
  }

  bool OpenSdl() {
    QuietAudioLibraries(*sdl);
    // SDL would turn SIGINT and SIGTERM into quit events nobody reads here,
    // and the program would no longer end when asked to.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      subsystem = true;
      if (OpenDevice()) return true;
      sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
      subsystem = false;
    }
    if (sdl->SDL_AudioInit("dummy") == 0) {
      dummyDriver = true;
      if (OpenDevice()) return true;
      sdl->SDL_AudioQuit();
      dummyDriver = false;
    }
    return false;
  }

  ~Device() {
    silent.reset();
    if (id) sdl->SDL_CloseAudioDevice(id);  // joins the callback thread
    if (dummyDriver) sdl->SDL_AudioQuit();
    if (subsystem) sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

TAudioOutput::TAudioOutput(std::shared_ptr<TMixer> mixer) : device_(std::make_unique<Device>()) {
  device_->mixer = std::move(mixer);
  device_->Open();
}

TAudioOutput::~TAudioOutput() = default;

void TAudioOutput::silenceForever() {
  // A paused device fills its buffers with silence itself: the callback,
  // which reads the mixer, is not entered again once this returns.
  if (device_->id) device_->sdl->SDL_PauseAudioDevice(device_->id, 1);
  device_->silent.reset();  // our own paced output's thread ends here
}

bool TAudioOutput::running() const { return device_->id != 0 || device_->silent; }
std::string TAudioOutput::driver() const { return device_->driver; }
bool TAudioOutput::fallback() const { return device_->dummyDriver; }

}  // namespace platform_sound

}  // namespace pellux
