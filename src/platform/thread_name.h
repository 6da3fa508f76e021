#pragma once
// Names the calling thread as the system shows it (debuggers, ps -L). Linux keeps at
// most 15 bytes of a name; a longer one is cut there rather than refused.

#include <string>

void name_current_thread(const std::string& name);
