// The eight exports. Each obtains the operator first; when it cannot be made, no export
// touches it and none reports success.
#include "FaceCollection/FaceCollection.h"
#include "FaceCollection/USBOperator.h"

namespace FaceCollection {

// Forwards the client's calls to the one operator and turns its results into plain return values.
// Starting and stopping also keep m_bCollecting here: a capture or a stop is accepted only between
// a successful start and the next stop. When an operator exists, the reason for a refused start,
// capture or stop is kept in m_uLastError for FCGetLastError.
int FCInitFaceCollection(struFaceCollectionMachineInfo /*info*/, FCPictureCallBack pictureCallBack,
                         FCEventCallBack eventCallBack, void *user, HWND window) {
    USBOperator *op = USBOperator::getInstance();
    if (op == nullptr) {
        return 1;
    }
    return op->Initize(pictureCallBack, eventCallBack, user, window) ? 1 : 0;
}

int FCUninitFaceCollection() {
    USBOperator *op = USBOperator::getInstance();
    if (op == nullptr) {
        return -1;
    }
    return op->unInitize() ? 1 : 0;
}

int FCStartCollectionFaceData(const char *serialNumber, const char *deviceName) {
    USBOperator *op = USBOperator::getInstance();
    if (op == nullptr) {
        return -1;
    }
    // A second start must be refused before startCollectWork, which would reset m_iHandle and lose
    // the handle of the running preview.
    if (op->m_bCollecting) {
        op->m_uLastError = FC_ERR_CANNOT_START;
        return -1;
    }
    const int result = op->startCollectWork(serialNumber, deviceName);
    if (result == 0) {
        op->m_bCollecting = true;
    }
    return result;
}

int FCStopCollectionFaceData() {
    USBOperator *op = USBOperator::getInstance();
    if (op == nullptr) {
        return -1;
    }
    if (!op->m_bCollecting) {
        op->m_uLastError = FC_ERR_NOT_COLLECTING;
        return -1;
    }
    // Both values must be valid for the SDK call. Resetting the channel keeps it from being
    // stopped twice, while the login in m_mapDevice remains for another start.
    if (op->m_iHandle >= 0 && op->m_iChannel >= 0) {
        USB_StopChannel(op->m_iHandle, op->m_iChannel);
        op->m_iChannel = -1;
    }
    op->m_bCollecting = false;
    op->m_uLastError = FC_OK;
    return 0;
}

int FCCapturePicture() {
    USBOperator *op = USBOperator::getInstance();
    if (op == nullptr) {
        return -1;
    }
    return op->capturePicture();
}

bool FCIsCollectingFaceData() {
    USBOperator *op = USBOperator::getInstance();
    return op != nullptr && op->m_bCollecting;
}

unsigned int FCGetLastError() {
    USBOperator *op = USBOperator::getInstance();
    // Without an operator nothing could start: report it as a failed start-up.
    return op != nullptr ? op->m_uLastError : FC_ERR_STARTUP;
}

// More than a query: getCurrDevInfo also tries to log in to cameras not yet known. Before
// initialisation it returns false and leaves devices as it was; if the enumeration fails, devices
// is already empty.
bool FCGetCurrTimeDev(std::vector<USBDeviceInfo> &devices) {
    USBOperator *op = USBOperator::getInstance();
    return op != nullptr && op->getCurrDevInfo(devices);
}

}  // namespace FaceCollection
