// A pointer that holds one reference of an engine object for as long as it lives.
#pragma once

#include <cstddef>
#include <utility>

namespace engine {

// Retains what it points at and releases it when reset, reassigned or destroyed.
// Works for any T with retain() and release() (engine::Ref and its subclasses).
template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  // Retains `object` (an autoreleased object from a create() function is the usual case).
  RefPtr(T* object) : object_(object) { retainObject(); }
  RefPtr(const RefPtr& other) : object_(other.object_) { retainObject(); }
  RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename U>
  RefPtr(const RefPtr<U>& other) : object_(other.get()) {
    retainObject();
  }
  ~RefPtr() { releaseObject(); }

  RefPtr& operator=(const RefPtr& other) {
    reset(other.object_);
    return *this;
  }
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      if (old) old->release();
    }
    return *this;
  }

  // Holds `object` instead (retained first, so resetting to the same object is safe).
  void reset(T* object = nullptr) {
    if (object) object->retain();
    // The old object goes last: its destructor may look at this pointer.
    T* old = std::exchange(object_, object);
    if (old) old->release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.object_ == b.object_; }
  friend bool operator==(const RefPtr& a, const T* b) { return a.object_ == b; }
  friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  void retainObject() {
    if (object_) object_->retain();
  }
  void releaseObject() {
    if (object_) object_->release();
  }

  T* object_ = nullptr;
};

}  // namespace engine
