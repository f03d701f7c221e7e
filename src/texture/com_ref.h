// One owned reference to a reference-counted platform object, released when it goes out of
// scope. Only the loader's units use it.
#pragma once

#include <utility>

namespace vellomir {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out-parameters: drops the current reference and hands out the slot.
  T** Put() {
    Reset();
    return &object_;
  }
  // Gives up ownership without releasing.
  T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vellomir
