// The platform's handle types: opaque pointers, one distinct type per kind so that they cannot
// be mixed up. Headers that only pass handles along (the device's window fields) include this
// instead of the function declarations.
#pragma once

#include <cstdint>

#include "platform/api/win_types.h"

#define VELLOMIR_DECLARE_HANDLE(name) \
  struct name##__ {                   \
    int unused;                       \
  };                                  \
  typedef name##__* name

VELLOMIR_DECLARE_HANDLE(HWND);
VELLOMIR_DECLARE_HANDLE(HINSTANCE);
VELLOMIR_DECLARE_HANDLE(HICON);
VELLOMIR_DECLARE_HANDLE(HBRUSH);
VELLOMIR_DECLARE_HANDLE(HMENU);
VELLOMIR_DECLARE_HANDLE(HKEY);
#undef VELLOMIR_DECLARE_HANDLE
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef void* HANDLE;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef intptr_t (*FARPROC)();
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
