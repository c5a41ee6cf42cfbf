#include "platform/ui/handler_guard.h"

#include "platform/threads/gui_queue.h"

namespace pellux {

void ShowExceptionLater(std::exception_ptr error) {
  TGuiThreadQueue::Post([error] { Application().HandleException(error); });
}

}  // namespace pellux
