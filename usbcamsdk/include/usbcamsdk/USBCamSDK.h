/*
 * USBCamSDK.h - C interface of the USB camera SDK.
 *
 * The SDK keeps the attached USB cameras, logs in to them, configures their video mode, runs
 * live preview channels into client windows, writes JPEG snapshots and reports plug and unplug
 * events. Every function has C linkage, so any library exporting the same symbols can take the
 * place of libusbcamsdk.so (for instance through LD_PRELOAD).
 *
 * Conventions
 *  - Every record is little-endian and laid out exactly as declared; the static assertions at
 *    the end of this file pin every size and offset that callers rely on.
 *  - A BOOL-like result is an int, non-zero for success. USB_Login returns a login handle and
 *    USB_StartPreview a channel, both negative on failure.
 *  - After a failure, USB_GetLastError() gives one of the USB_ERROR_* codes below and
 *    USB_GetErrorMsg() its text. The last error is process-wide.
 *  - Every function except USB_Init, USB_GetLastError and USB_GetErrorMsg fails with
 *    USB_ERROR_NOT_INITIALIZED before USB_Init and after USB_Cleanup, and every function that
 *    takes a login handle fails with USB_ERROR_INVALID_HANDLE for a handle of -1 or any other
 *    handle that no USB_Login returned.
 *  - Records passed in are read during the call only; the SDK keeps no pointer into them,
 *    except the callback and user pointers of USB_SET_EVENTCALLBACK.
 *
 * Threads: every function may be called from any thread. The event callback is called on a
 * thread of the SDK's own, never on the caller's thread, and never after USB_Cleanup returns.
 */
#ifndef USBCAMSDK_USBCAMSDK_H
#define USBCAMSDK_USBCAMSDK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(USBCAMSDK_BUILDING)
#define USBCAMSDK_API __declspec(dllexport)
#elif defined(_WIN32)
#define USBCAMSDK_API __declspec(dllimport)
#else
#define USBCAMSDK_API __attribute__((visibility("default")))
#endif

/* Configuration commands of USB_SetDeviceConfig / USB_GetDeviceConfig. */
#define USBCAMERA_GET_VIDEO_CAP 3001 /* get: array of USB_VIDEO_CAP, ends at iFrameRateCount 0 */
#define USB_SET_VIDEO_PARAM 3004     /* set: USB_VIDEO_PARAM */
#define USB_SET_SRC_STREAM_TYPE 3007 /* set: USB_SRC_STREAM_CFG */
#define USB_SET_EVENTCALLBACK 3009   /* set: USB_EVENT_CALLBACK_PARAM */

/* Event codes handed to USB_EVENT_CALLBACK. */
#define USB_EVENT_DEVICE_PLUG 31 /* status 1: a camera was plugged in, 0: pulled out */

/* Video and source stream format codes. */
#define USB_VIDEO_FORMAT_MJPEG 101
#define USB_VIDEO_FORMAT_YUY2 102

/* Preview stream code of USB_PREVIEW_PARAM. */
#define USB_PREVIEW_STREAM_MAIN 201

/* Level for USB_SetLogToFile: 1 errors, 2 also warnings, 3 also information, 4 also debug. */
#define USB_LOG_LEVEL_INFO 3

/* Error codes of USB_GetLastError. USB_GetErrorMsg has a text for each. */
typedef enum USB_ERROR_CODE {
    USB_ERROR_SUCCESS = 0,                 /* no error */
    USB_ERROR_NOT_INITIALIZED = 1,         /* USB_Init was not called, or USB_Cleanup was */
    USB_ERROR_INVALID_HANDLE = 2,          /* no login has this handle */
    USB_ERROR_INVALID_PARAMETER = 3,       /* a null pointer, a bad size or a bad value */
    USB_ERROR_DEVICE_NOT_FOUND = 4,        /* no attached camera matches the login request */
    USB_ERROR_DEVICE_UNPLUGGED = 5,        /* the camera of this login was pulled out */
    USB_ERROR_UNSUPPORTED_COMMAND = 6,     /* the configuration command is not known */
    USB_ERROR_UNSUPPORTED_VIDEO_MODE = 7,  /* the camera does not list this video mode */
    USB_ERROR_UNSUPPORTED_STREAM_TYPE = 8, /* the source stream type is not known */
    USB_ERROR_BUFFER_TOO_SMALL = 9,        /* the answer does not fit the output buffer */
    USB_ERROR_CHANNEL_BUSY = 10,           /* the camera already runs a preview channel */
    USB_ERROR_NO_SUCH_CHANNEL = 11,        /* the channel is not running on this login */
    USB_ERROR_NOT_STREAMING = 12,          /* no preview channel runs, so there is no frame */
    USB_ERROR_FILE_WRITE = 13,             /* the picture file cannot be written */
    USB_ERROR_ENCODE = 14,                 /* the frame cannot be encoded as JPEG */
    USB_ERROR_LOG_DIRECTORY = 15,          /* the log directory cannot be used */
    USB_ERROR_OUT_OF_MEMORY = 16,          /* the SDK ran out of memory */
    USB_ERROR_INTERNAL = 17,               /* an unexpected failure inside the SDK */
    USB_ERROR_DEVICES_FILE = 18,           /* the devices file cannot be read or is not valid */
    USB_ERROR_DEVICE_BUSY = 19,            /* the camera is in use by another program (EBUSY) */
    USB_ERROR_PERMISSION_DENIED = 20,      /* no permission to open the camera (EACCES) */
    USB_ERROR_NO_BANDWIDTH = 21,           /* not enough USB bandwidth for the mode (ENOSPC) */
    USB_ERROR_NO_FRAME = 22,               /* the camera sent no frame within the timeout */
    USB_ERROR_DEVICE_FAILED = 23           /* the camera's driver refused a request */
} USB_ERROR_CODE;

/* Event callback: handle of the login it was registered for, event code, a detail pointer
 * (null for USB_EVENT_DEVICE_PLUG), the event's status and the registered user pointer.
 * Its result is ignored. */
typedef int (*USB_EVENT_CALLBACK)(int handle, unsigned int event, void *detail, unsigned int status,
                                  void *user);

/* One attached USB device, as USB_EnumDevices fills it. 648 bytes. */
typedef struct USB_DEVICE_INFO {
    unsigned int dwSize;        /* 0: size of this record, 648 */
    unsigned int dwIndex;       /* 4: position in the enumeration */
    unsigned int dwVID;         /* 8: vendor identifier, 0 for none */
    unsigned int dwPID;         /* 12: product identifier, 0 for none */
    char szManufacturer[32];    /* 16: NUL-terminated */
    char szDeviceName[32];      /* 48: NUL-terminated */
    char szSerialNumber[310];   /* 80: NUL-terminated when shorter than the field */
    unsigned char byDeviceType; /* 390: 1 camera, 2 camera with microphone, 5 IR camera, ... */
    unsigned char byRes[257];   /* 391: reserved */
} USB_DEVICE_INFO;

/* Condition of USB_GetDeviceCountEx. 2 bytes. */
typedef struct USB_DEVICE_COUNT_COND {
    unsigned char byVideoOnly;    /* 0: 1 counts only video devices */
    unsigned char byAttachedOnly; /* 1: 1 counts only attached devices */
} USB_DEVICE_COUNT_COND;

/* Login request. 372 bytes. The camera is chosen by VID, PID and serial number. */
typedef struct USB_LOGIN_INPUT_INFO {
    unsigned int dwSize;       /* 0: size of this record, 372 */
    unsigned int dwTimeout;    /* 4: milliseconds */
    unsigned char byRes1[4];   /* 8: reserved */
    unsigned int dwVID;        /* 12 */
    unsigned int dwPID;        /* 16 */
    char szUserName[32];       /* 20: empty for cameras without accounts */
    char szPassword[16];       /* 52: empty for cameras without accounts */
    char szSerialNumber[48];   /* 68: NUL-terminated */
    unsigned char byLoginMode; /* 116: 1 exclusive video login */
    unsigned char byRes2[255]; /* 117: reserved */
} USB_LOGIN_INPUT_INFO;

/* Login answer. 356 bytes. */
typedef struct USB_LOGIN_OUTPUT_INFO {
    unsigned int dwSize;      /* 0: size of this record, 356 */
    unsigned char byRes[352]; /* 4: reserved */
} USB_LOGIN_OUTPUT_INFO;

/* Event registration, carried by USB_SET_EVENTCALLBACK. 40 bytes. */
typedef struct USB_EVENT_CALLBACK_PARAM {
    USB_EVENT_CALLBACK fnEventCallBack; /* 0 */
    void *pUser;                        /* 8: handed back with every event */
    unsigned char byRes[24];            /* 16: reserved */
} USB_EVENT_CALLBACK_PARAM;

/* Input of a configuration command. 80 bytes. */
typedef struct USB_CONFIG_INPUT_INFO {
    void *lpCondBuffer;            /* 0: reserved, null */
    unsigned int dwCondBufferSize; /* 8: reserved, 0 */
    unsigned char byRes1[4];       /* 12: reserved */
    void *lpInBuffer;              /* 16: the command's input record */
    unsigned int dwInBufferSize;   /* 24: its size in bytes */
    unsigned char byRes2[52];      /* 28: reserved */
} USB_CONFIG_INPUT_INFO;

/* Output of a configuration command. 72 bytes; all zero for set commands. */
typedef struct USB_CONFIG_OUTPUT_INFO {
    void *lpOutBuffer;            /* 0: buffer for the answer */
    unsigned int dwOutBufferSize; /* 8: its size in bytes */
    unsigned char byRes[60];      /* 12: reserved */
} USB_CONFIG_OUTPUT_INFO;

/* One video mode that a camera lists (USBCAMERA_GET_VIDEO_CAP). 416 bytes. */
typedef struct USB_VIDEO_CAP {
    unsigned char byIndex;        /* 0: position in the list */
    signed char byFormatType;     /* 1: USB_VIDEO_FORMAT_* */
    unsigned char byRes1[2];      /* 2: reserved */
    unsigned int dwWidth;         /* 4: frame dimension 1, pixels */
    unsigned int dwHeight;        /* 8: frame dimension 2, pixels */
    int iFrameRateCount;          /* 12: entries of dwFrameRate; 0 ends the list of modes */
    unsigned int dwFrameRate[32]; /* 16: frames per second */
    unsigned char byRes2[272];    /* 144: reserved */
} USB_VIDEO_CAP;

/* Video mode to set (USB_SET_VIDEO_PARAM). 156 bytes. */
typedef struct USB_VIDEO_PARAM {
    int iFormatType;          /* 0: USB_VIDEO_FORMAT_* */
    unsigned int dwWidth;     /* 4: frame dimension 1, pixels */
    unsigned int dwHeight;    /* 8: frame dimension 2, pixels */
    unsigned int dwFrameRate; /* 12: frames per second */
    unsigned char byRes[140]; /* 16: reserved */
} USB_VIDEO_PARAM;

/* Source stream type to set (USB_SET_SRC_STREAM_TYPE). 12 bytes. */
typedef struct USB_SRC_STREAM_CFG {
    int iStreamType;        /* 0: USB_VIDEO_FORMAT_* */
    unsigned char byFlip;   /* 4: 0 as delivered */
    unsigned char byRes[7]; /* 5: reserved */
} USB_SRC_STREAM_CFG;

/* Preview request of USB_StartPreview. 152 bytes. */
typedef struct USB_PREVIEW_PARAM {
    unsigned int dwSize;          /* 0: size of this record, 152 */
    unsigned int dwStreamType;    /* 4: USB_PREVIEW_STREAM_MAIN */
    unsigned char byRes1[8];      /* 8: reserved */
    void *hWindow;                /* 16: X11 Window id of the target window, or null */
    unsigned char byDataCallback; /* 24: 0 draw only */
    unsigned char byRes2[127];    /* 25: reserved */
} USB_PREVIEW_PARAM;

/* Snapshot request of USB_Capture. 312 bytes. */
typedef struct USB_CAPTURE_PARAM {
    unsigned char byRes1[4];   /* 0: reserved */
    unsigned int dwType;       /* 4: 0 JPEG file */
    void *pBuffer;             /* 8: scratch buffer of the caller */
    unsigned int dwBufferSize; /* 16: its size in bytes */
    unsigned char byRes2[4];   /* 20: reserved */
    char szFilePath[288];      /* 24: NUL-terminated path of the JPEG file to write */
} USB_CAPTURE_PARAM;

/* Starts the SDK. Calling it again while started succeeds and changes nothing. */
USBCAMSDK_API int USB_Init(void);

/* Writes the SDK's own log, at the given level, into a file in directory; autoDelete non-zero
 * lets the SDK delete old log files. Fails when the directory cannot be written. On Windows
 * this path and USB_CAPTURE_PARAM's szFilePath are read in the active code page (CP_ACP). */
USBCAMSDK_API int USB_SetLogToFile(int level, const char *directory, int autoDelete);

/* Number of attached devices that match the condition; negative on failure. */
USBCAMSDK_API int USB_GetDeviceCountEx(USB_DEVICE_COUNT_COND *condition);

/* Fills the first count records of devices (at most as many as are attached). A count of 0 or
 * less succeeds and fills nothing. */
USBCAMSDK_API int USB_EnumDevices(int count, USB_DEVICE_INFO *devices);

/* Logs in to the attached camera that the request names; returns the handle or -1. */
USBCAMSDK_API int USB_Login(USB_LOGIN_INPUT_INFO *input, USB_LOGIN_OUTPUT_INFO *output);

/* Ends a login and whatever preview it still runs. */
USBCAMSDK_API int USB_Logout(int handle);

/* Sends a set command (USB_SET_*) with its record in input->lpInBuffer. */
USBCAMSDK_API int USB_SetDeviceConfig(int handle, unsigned int command,
                                      USB_CONFIG_INPUT_INFO *input, USB_CONFIG_OUTPUT_INFO *output);

/* Runs a get command (USBCAMERA_GET_*), writing the answer into output->lpOutBuffer. */
USBCAMSDK_API int USB_GetDeviceConfig(int handle, unsigned int command,
                                      USB_CONFIG_INPUT_INFO *input, USB_CONFIG_OUTPUT_INFO *output);

/* Starts a preview channel at the video mode set last; returns the channel or -1. */
USBCAMSDK_API int USB_StartPreview(int handle, USB_PREVIEW_PARAM *param);

/* Stops a preview channel and waits until its thread has ended. */
USBCAMSDK_API int USB_StopChannel(int handle, int channel);

/* Writes the newest preview frame as a JPEG file at param->szFilePath. */
USBCAMSDK_API int USB_Capture(int handle, USB_CAPTURE_PARAM *param);

/* Code of the last failure, USB_ERROR_SUCCESS when none. */
USBCAMSDK_API unsigned int USB_GetLastError(void);

/* Static text of an error code; a text saying the code is unknown for any other value. */
USBCAMSDK_API const char *USB_GetErrorMsg(unsigned int code);

/* Ends every login, stops every channel and event delivery, and stops the SDK. */
USBCAMSDK_API int USB_Cleanup(void);

#ifdef __cplusplus
}
#define USBCAMSDK_ASSERT(cond, what) static_assert(cond, what)
#else
#define USBCAMSDK_ASSERT(cond, what) _Static_assert(cond, what)
#endif

USBCAMSDK_ASSERT(sizeof(void *) == 8, "the wire records are laid out for 64-bit pointers");
USBCAMSDK_ASSERT(sizeof(USB_DEVICE_INFO) == 648, "USB_DEVICE_INFO size");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, dwVID) == 8, "USB_DEVICE_INFO.dwVID");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, dwPID) == 12, "USB_DEVICE_INFO.dwPID");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, szManufacturer) == 16, "USB_DEVICE_INFO.szManufacturer");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, szDeviceName) == 48, "USB_DEVICE_INFO.szDeviceName");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, szSerialNumber) == 80, "USB_DEVICE_INFO.szSerialNumber");
USBCAMSDK_ASSERT(offsetof(USB_DEVICE_INFO, byDeviceType) == 390, "USB_DEVICE_INFO.byDeviceType");
USBCAMSDK_ASSERT(sizeof(USB_DEVICE_COUNT_COND) == 2, "USB_DEVICE_COUNT_COND size");
USBCAMSDK_ASSERT(sizeof(USB_LOGIN_INPUT_INFO) == 372, "USB_LOGIN_INPUT_INFO size");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, dwTimeout) == 4, "USB_LOGIN_INPUT_INFO.dwTimeout");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, dwVID) == 12, "USB_LOGIN_INPUT_INFO.dwVID");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, dwPID) == 16, "USB_LOGIN_INPUT_INFO.dwPID");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, szUserName) == 20,
                 "USB_LOGIN_INPUT_INFO.szUserName");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, szPassword) == 52,
                 "USB_LOGIN_INPUT_INFO.szPassword");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, szSerialNumber) == 68,
                 "USB_LOGIN_INPUT_INFO.szSerialNumber");
USBCAMSDK_ASSERT(offsetof(USB_LOGIN_INPUT_INFO, byLoginMode) == 116,
                 "USB_LOGIN_INPUT_INFO.byLoginMode");
USBCAMSDK_ASSERT(sizeof(USB_LOGIN_OUTPUT_INFO) == 356, "USB_LOGIN_OUTPUT_INFO size");
USBCAMSDK_ASSERT(sizeof(USB_EVENT_CALLBACK_PARAM) == 40, "USB_EVENT_CALLBACK_PARAM size");
USBCAMSDK_ASSERT(offsetof(USB_EVENT_CALLBACK_PARAM, pUser) == 8, "USB_EVENT_CALLBACK_PARAM.pUser");
USBCAMSDK_ASSERT(sizeof(USB_CONFIG_INPUT_INFO) == 80, "USB_CONFIG_INPUT_INFO size");
USBCAMSDK_ASSERT(offsetof(USB_CONFIG_INPUT_INFO, lpInBuffer) == 16,
                 "USB_CONFIG_INPUT_INFO.lpInBuffer");
USBCAMSDK_ASSERT(offsetof(USB_CONFIG_INPUT_INFO, dwInBufferSize) == 24,
                 "USB_CONFIG_INPUT_INFO.dwInBufferSize");
USBCAMSDK_ASSERT(sizeof(USB_CONFIG_OUTPUT_INFO) == 72, "USB_CONFIG_OUTPUT_INFO size");
USBCAMSDK_ASSERT(offsetof(USB_CONFIG_OUTPUT_INFO, dwOutBufferSize) == 8,
                 "USB_CONFIG_OUTPUT_INFO.dwOutBufferSize");
USBCAMSDK_ASSERT(sizeof(USB_VIDEO_CAP) == 416, "USB_VIDEO_CAP size");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_CAP, byFormatType) == 1, "USB_VIDEO_CAP.byFormatType");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_CAP, dwWidth) == 4, "USB_VIDEO_CAP.dwWidth");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_CAP, dwHeight) == 8, "USB_VIDEO_CAP.dwHeight");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_CAP, iFrameRateCount) == 12, "USB_VIDEO_CAP.iFrameRateCount");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_CAP, dwFrameRate) == 16, "USB_VIDEO_CAP.dwFrameRate");
USBCAMSDK_ASSERT(sizeof(USB_VIDEO_PARAM) == 156, "USB_VIDEO_PARAM size");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_PARAM, dwWidth) == 4, "USB_VIDEO_PARAM.dwWidth");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_PARAM, dwHeight) == 8, "USB_VIDEO_PARAM.dwHeight");
USBCAMSDK_ASSERT(offsetof(USB_VIDEO_PARAM, dwFrameRate) == 12, "USB_VIDEO_PARAM.dwFrameRate");
USBCAMSDK_ASSERT(sizeof(USB_SRC_STREAM_CFG) == 12, "USB_SRC_STREAM_CFG size");
USBCAMSDK_ASSERT(offsetof(USB_SRC_STREAM_CFG, byFlip) == 4, "USB_SRC_STREAM_CFG.byFlip");
USBCAMSDK_ASSERT(sizeof(USB_PREVIEW_PARAM) == 152, "USB_PREVIEW_PARAM size");
USBCAMSDK_ASSERT(offsetof(USB_PREVIEW_PARAM, dwStreamType) == 4, "USB_PREVIEW_PARAM.dwStreamType");
USBCAMSDK_ASSERT(offsetof(USB_PREVIEW_PARAM, hWindow) == 16, "USB_PREVIEW_PARAM.hWindow");
USBCAMSDK_ASSERT(offsetof(USB_PREVIEW_PARAM, byDataCallback) == 24,
                 "USB_PREVIEW_PARAM.byDataCallback");
USBCAMSDK_ASSERT(sizeof(USB_CAPTURE_PARAM) == 312, "USB_CAPTURE_PARAM size");
USBCAMSDK_ASSERT(offsetof(USB_CAPTURE_PARAM, dwType) == 4, "USB_CAPTURE_PARAM.dwType");
USBCAMSDK_ASSERT(offsetof(USB_CAPTURE_PARAM, pBuffer) == 8, "USB_CAPTURE_PARAM.pBuffer");
USBCAMSDK_ASSERT(offsetof(USB_CAPTURE_PARAM, dwBufferSize) == 16, "USB_CAPTURE_PARAM.dwBufferSize");
USBCAMSDK_ASSERT(offsetof(USB_CAPTURE_PARAM, szFilePath) == 24, "USB_CAPTURE_PARAM.szFilePath");

#undef USBCAMSDK_ASSERT

#endif /* USBCAMSDK_USBCAMSDK_H */
