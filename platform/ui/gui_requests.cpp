/*
 * Forwards the wake hook and the servicing of requests to GuiThreadQueue.
 */
#include "platform/threads/gui_queue.h"
#include "platform/ui/application.h"

namespace pellux {

void SetGuiWakeHook(std::function<void()> wake) { GuiThreadQueue::SetWakeHook(std::move(wake)); }

void ServiceGuiRequests() { GuiThreadQueue::Service(); }

}  // namespace pellux
