#pragma once
// Every service of the operating system the modules use, each declared in its
// own header under platform/os/ and implemented once per system
// (platform/posix/, platform/win32/).
#include "platform/core/web_address.h"
#include "platform/os/error_text.h"
#include "platform/os/file_info.h"
#include "platform/os/own_executable.h"
#include "platform/os/system_file.h"
#include "platform/os/temp_folder.h"
#include "platform/os/web_opener.h"
