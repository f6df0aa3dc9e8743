#pragma once

// A runtime handler (IUnknown and one Invoke) around a C++ callable. Made with one
// reference, which the maker gives up once the runtime has taken its own.

#include <atomic>
#include <functional>
#include <new>

#include "host/windows/webview/webview_interfaces.h"

namespace zelk::host::windows::webview {

template <class... Args>
class ComHandler {
 public:
  using Interface = HandlerOf<Args...>;
  using Function = std::function<HRESULT(Args...)>;

  static Interface* make(const GUID& iid, Function function) {
    auto* self = new (std::nothrow) ComHandler(iid, std::move(function));
    return self ? reinterpret_cast<Interface*>(&self->face_) : nullptr;
  }

 private:
  ComHandler(const GUID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

  static ComHandler* from(Interface* face) { return reinterpret_cast<Face*>(face)->owner; }

  static HRESULT STDMETHODCALLTYPE queryInterface(Interface* face, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, from(face)->iid_)) {
      addRef(face);
      *object = face;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE addRef(Interface* face) { return ++from(face)->references_; }
  static ULONG STDMETHODCALLTYPE release(Interface* face) {
    ComHandler* self = from(face);
    const ULONG left = --self->references_;
    if (left == 0) delete self;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Interface* face, Args... args) {
    Function& function = from(face)->function_;
    return function ? function(args...) : S_OK;
  }

  static constexpr typename Interface::Vtbl vtbl{&queryInterface, &addRef, &release, &invoke};

  // What the runtime holds: the interface's vtable pointer, then the way back to us.
  struct Face {
    const typename Interface::Vtbl* lpVtbl;
    ComHandler* owner;
  };
  Face face_{&vtbl, this};
  std::atomic<ULONG> references_{1};
  GUID iid_;
  Function function_;
};

// The reference of `object`, given up at the end of a scope.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* object) : object_(object) {}
  ~ComRef() { reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }

  // Takes a reference of its own to an object the caller only borrows.
  static ComRef share(T* object) {
    if (object) object->lpVtbl->AddRef(object);
    return ComRef(object);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  T** out() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_) object_->lpVtbl->Release(object_);
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace zelk::host::windows::webview
