// A function of a system DLL that is already loaded, looked up at run time:
// nullptr where the system lacks it, where importing it would have kept the
// program from starting at all.
#pragma once

#include <windows.h>

namespace cod {

template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
  const HMODULE loaded = GetModuleHandleW(module);
  return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)))
                : nullptr;
}

}  // namespace cod
