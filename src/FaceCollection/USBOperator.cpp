#include "FaceCollection/USBOperator.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <new>

namespace FaceCollection {
namespace {

// Owns the instance; destroys it when the library is unloaded.
struct InstanceHolder {
    std::atomic<USBOperator *> pointer{nullptr};
    ~InstanceHolder() { delete pointer.load(std::memory_order_acquire); }
};

}  // namespace

USBOperator *USBOperator::getInstance() {
    static InstanceHolder s_holder;
    static boost::mutex s_creationMutex;

    USBOperator *instance = s_holder.pointer.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    boost::unique_lock<boost::mutex> lock(s_creationMutex);
    instance = s_holder.pointer.load(std::memory_order_acquire);
    if (instance == nullptr) {
        instance = new (std::nothrow) USBOperator();
        s_holder.pointer.store(instance, std::memory_order_release);
    }
    return instance;
}

USBOperator::USBOperator()
    : m_uLastError(0),
      m_pfnPictureCallBack(nullptr),
      m_pfnEventCallBack(nullptr),
      m_pUser(nullptr),
      m_bCollecting(false),
      m_hWnd(nullptr),
      m_iHandle(-1),
      m_iChannel(-1),
      m_bInit(false),
      m_iRelaysRunning(0) {}

USBOperator::~USBOperator() = default;

}  // namespace FaceCollection
