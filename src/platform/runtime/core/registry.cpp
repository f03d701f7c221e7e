// The registry: an in-process store, empty unless filled (tests fill it through the seams).
// Keys are paths under one of the predefined roots; names compare case-insensitively. A key
// exists when a value is stored in it or in a key below it.

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/core/internal.h"
#include "platform/runtime/core/testing.h"

namespace vellomir::platform::detail {
namespace {

// A stored value: its registry type and its raw bytes, kept as given.
struct Value {
  DWORD type;
  std::vector<BYTE> data;
};

struct OpenKey {
  uintptr_t root;
  std::string path;  // normalised
};

// Every path present in keys holds at least one value; keys without values exist only as prefixes
// of these paths. open owns each OpenKey, and a handle is the address of its OpenKey.
struct RegistryState {
  // (root, normalised key path) -> value name in lower case -> value
  std::map<std::pair<uintptr_t, std::string>, std::map<std::string, Value>> keys;
  std::map<uintptr_t, std::unique_ptr<OpenKey>> open;  // handle value -> key
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

bool IsRoot(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

std::string Lower(const std::string& s) {
  std::string out;
  for (char c : s) out += AsciiLower(c);
  return out;
}

// Lower case, single backslashes, none at either end.
std::string NormalisePath(const std::string& path) {
  // Example: "Software//Foo\\" becomes "software\\foo". Slashes turn into backslashes, a backslash
  // at the start or after another is skipped, and trailing ones are removed.
  std::string out;
  for (char c : Lower(path)) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Joins paths that are already normalised; an empty side adds no separator.
std::string Join(const std::string& base, const std::string& sub) {
  if (base.empty()) return sub;
  if (sub.empty()) return base;
  return base + "\\" + sub;
}

// A path exists when some stored path under the same root equals it or continues it after a
// backslash. So "software\\foo\\bar" makes "software\\foo" exist, but not "software\\fo". The
// empty path, the root itself, always exists.
bool KeyExists(uintptr_t root, const std::string& path) {
  if (path.empty()) return true;
  for (const auto& [where, values] : State().keys) {
    if (where.first != root) continue;
    const std::string& p = where.second;
    if (p == path ||
        (p.size() > path.size() && p.compare(0, path.size(), path) == 0 && p[path.size()] == '\\'))
      return true;
  }
  return false;
}

// The root and path an open key stands for; false for an unknown handle.
bool Resolve(HKEY key, uintptr_t* root, std::string* path) {
  // A predefined root stands for itself with an empty path. Any other handle must be one that
  // RegOpenKeyExA made and RegCloseKey has not yet closed.
  if (IsRoot(key)) {
    *root = reinterpret_cast<uintptr_t>(key);
    path->clear();
    return true;
  }
  auto it = State().open.find(reinterpret_cast<uintptr_t>(key));
  if (it == State().open.end()) return false;
  *root = it->second->root;
  *path = it->second->path;
  return true;
}

// Creates the key entry if needed and replaces any value whose lower-cased name matches.
void Store(HKEY root, const std::string& subKey, const std::string& name, Value value) {
  State().keys[{reinterpret_cast<uintptr_t>(root), NormalisePath(subKey)}][Lower(name)] =
      std::move(value);
}

}  // namespace

void ResetRegistry() {
  State().keys.clear();
  // Keys a test left open stay valid handles; they simply find nothing.
}

}  // namespace vellomir::platform::detail

using namespace vellomir::platform::detail;

namespace vellomir::platform::testing {

void SetRegistryDword(HKEY root, const std::string& subKey, const std::string& valueName,
                      DWORD value) {
  // For example, 0x12345678 is stored as the four bytes 0x78 0x56 0x34 0x12, typed REG_DWORD.
  std::vector<BYTE> bytes(4);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));  // little-endian
  Store(root, subKey, valueName, {REG_DWORD, bytes});
}

void SetRegistryValue(HKEY root, const std::string& subKey, const std::string& valueName,
                      DWORD type, const std::vector<BYTE>& data) {
  Store(root, subKey, valueName, {type, data});
}

void ClearRegistry() { ResetRegistry(); }

}  // namespace vellomir::platform::testing

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, PHKEY result) {
  // The result is cleared first, so every later failure leaves it null; the options and access
  // mask are ignored.
  if (!result) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  uintptr_t root;
  std::string base;
  if (!Resolve(key, &root, &base)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  // A null sub-key opens the same key as an empty one.
  std::string path = Join(base, NormalisePath(subKey ? subKey : ""));
  if (!KeyExists(root, path)) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  // Each successful open makes a new handle, even for a key that is already open, and each handle
  // must be closed on its own.
  auto open = std::make_unique<OpenKey>(OpenKey{root, path});
  uintptr_t handle = reinterpret_cast<uintptr_t>(open.get());
  State().open.emplace(handle, std::move(open));
  *result = reinterpret_cast<HKEY>(handle);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

// For a root with no sub-key no handle is made, so the root returned needs no closing, though
// RegCloseKey accepts it.
LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  // An empty sub-key hands back the key itself.
  if (result && (!subKey || !*subKey) && IsRoot(key)) {
    *result = key;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  }
  return RegOpenKeyExA(key, subKey, 0, KEY_READ, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
  // reserved must be null, and data needs dataSize to give its capacity.
  if (reserved || (data && !dataSize)) return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
  uintptr_t root;
  std::string path;
  if (!Resolve(key, &root, &path)) return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  // Only a key that itself holds values has an entry, so a key that exists only through its
  // sub-keys reports ERROR_FILE_NOT_FOUND here.
  auto k = State().keys.find({root, path});
  if (k == State().keys.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  // A null name looks up the value with the empty name.
  auto v = k->second.find(Lower(valueName ? valueName : ""));
  if (v == k->second.end()) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
  const Value& value = v->second;
  DWORD size = static_cast<DWORD>(value.data.size());
  if (type) *type = value.type;
  // Without a buffer only the size is reported, if dataSize is given.
  if (!data) {
    if (dataSize) *dataSize = size;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  }
  // A buffer that is too small is left untouched. dataSize receives the size needed, for example 4
  // for a REG_DWORD, and the call returns ERROR_MORE_DATA.
  if (*dataSize < size) {
    *dataSize = size;
    return static_cast<LSTATUS>(ERROR_MORE_DATA);
  }
  if (size) std::memcpy(data, value.data.data(), size);
  *dataSize = size;
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

LSTATUS RegCloseKey(HKEY key) {
  // Roots are never opened, so closing one succeeds and has no effect.
  if (IsRoot(key)) return static_cast<LSTATUS>(ERROR_SUCCESS);
  // Erasing frees the OpenKey, so closing the same handle twice reports ERROR_INVALID_HANDLE the
  // second time.
  if (State().open.erase(reinterpret_cast<uintptr_t>(key)) == 0)
    return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}
