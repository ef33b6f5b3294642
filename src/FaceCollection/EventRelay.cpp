// The event relay: the camera SDK's device events, handed on to the client's event callback.
#include <thread>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {
namespace {

// True while this thread runs the event relay, so that a shut-down started from inside the
// client's event callback does not wait for itself.
thread_local bool t_insideRelay = false;

}  // namespace

void USBOperator::setEventTarget(FCEventCallBack eventCallBack, void *user) {
    // Take the callback away first and wait for relays that read the old one, so that a
    // relay always calls a callback together with the user pointer stored with it.
    m_pfnEventCallBack.store(nullptr);
    const int ownRelay = t_insideRelay ? 1 : 0;
    while (m_iRelaysRunning.load() > ownRelay) {
        std::this_thread::yield();
    }
    m_pUser.store(user);
    m_pfnEventCallBack.store(eventCallBack);
}

int USBOperator::DeviceEventCallBack(int /*handle*/, unsigned int event, void * /*detail*/,
                                     unsigned int status, void *user) {
    if (user == nullptr || event != USB_EVENT_DEVICE_PLUG || status > 1) {
        return 0;
    }
    USBOperator *op = static_cast<USBOperator *>(user);
    const EventType value = status == 0 ? FC_EVENT_STATUS_OFF : FC_EVENT_STATUS_ON;
    op->m_iRelaysRunning.fetch_add(1);
    const FCEventCallBack callBack = op->m_pfnEventCallBack.load();
    if (callBack != nullptr) {
        void *clientUser = op->m_pUser.load();
        const bool outer = t_insideRelay;
        t_insideRelay = true;
        // The client's exception must not unwind into the camera SDK's thread, nor leave the
        // relay counted as running (the shut-down would wait for it for ever).
        try {
            callBack(value, clientUser);
        } catch (...) {
            FC_LOG_ERROR("The event callback threw an exception; it is ignored.");
        }
        t_insideRelay = outer;
    }
    op->m_iRelaysRunning.fetch_sub(1);
    return 0;
}

}  // namespace FaceCollection
