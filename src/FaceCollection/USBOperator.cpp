#include "FaceCollection/USBOperator.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <new>

namespace FaceCollection {

// Both constant-initialised: the instance pointer is usable before and during the library's
// own static initialisation; the destroyer's destructor runs when the library is unloaded.
std::atomic<USBOperator *> USBOperator::s_instance{nullptr};
USBOperator::InstanceDestroyer USBOperator::s_destroyer;

USBOperator::InstanceDestroyer::~InstanceDestroyer() {
    delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
}

USBOperator *USBOperator::createInstance() {
    static boost::mutex s_creationMutex;
    boost::unique_lock<boost::mutex> lock(s_creationMutex);
    USBOperator *instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        instance = new (std::nothrow) USBOperator();
        s_instance.store(instance, std::memory_order_release);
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
