#include "platform/threads/gui_queue.h"
#include "platform/ui/application.h"

namespace pellux {

void SetGuiWakeHook(std::function<void()> wake) { TGuiThreadQueue::SetWakeHook(std::move(wake)); }

void ServiceGuiRequests() { TGuiThreadQueue::Service(); }

}  // namespace pellux
