// com_ptr.h (Windows) - owns one reference to a COM interface.
#ifndef USBCAMSDK_DSHOW_COM_PTR_H
#define USBCAMSDK_DSHOW_COM_PTR_H

#include <unknwn.h>

namespace usbcam::dshow {

// Holds one counted reference to a COM object and gives it back with Release() on reset or
// destruction. The copy constructor adds a reference, while a move takes over the existing one and
// leaves its source empty. out() and outVoid() serve calls that return a pointer already counted
// for the caller, so nothing is added there.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr &other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    ComPtr &operator=(const ComPtr &other) {
        if (other.p_ != nullptr) other.p_->AddRef();
        reset();
        p_ = other.p_;
        return *this;
    }
    ComPtr(ComPtr &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComPtr &operator=(ComPtr &&other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }

    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    // For an out parameter: drops the current reference first.
    T **out() {
        reset();
        return &p_;
    }
    void **outVoid() { return reinterpret_cast<void **>(out()); }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    template <typename U>
    HRESULT as(REFIID iid, ComPtr<U> &other) const {
        // An empty pointer is refused before outVoid() runs, so other keeps what it held. Past
        // this line other loses its old reference even when the query fails.
        if (p_ == nullptr) return E_POINTER;
        return p_->QueryInterface(iid, other.outVoid());
    }

  private:
    T *p_ = nullptr;
};

}  // namespace usbcam::dshow

#endif
