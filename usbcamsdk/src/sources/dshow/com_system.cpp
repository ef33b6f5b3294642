// com_system.cpp (Windows) - DshowSystem and CaptureDevice over the system's DirectShow:
// the device enumerator's monikers and their property bags, the capture filter's
// IAMStreamConfig, and a graph of capture filter -> Sample Grabber -> Null Renderer. Every
// COM call runs on a ComThread (MTA); a bound device keeps its own for its whole life, so
// the filter and its graph are only ever used in the apartment they were made in.
#include <windows.h>
// windows.h first
#include <dshow.h>
#include <evcode.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "sources/dshow/com_ptr.h"
#include "sources/dshow/com_thread.h"
#include "sources/dshow/dshow_api.h"
#include "sources/dshow/sample_grabber.h"

namespace usbcam::dshow {

// Lists video inputs, binds one of them and streams its samples into a sink. Listing and binding
// both walk the monikers with forEachMoniker(), and the moniker's display name links a listed
// entry to the device bound later. On a bound device setFormat() has to come before run(), because
// build() connects with whatever format the pin has at that moment. Samples then arrive through
// GrabberCallback, events are polled with nextEvent(), and stop() takes the graph down but leaves
// the camera bound. These checks break the build if the SDK's own constants differ from the
// Windows ones.
static_assert(kEventDeviceLost == EC_DEVICE_LOST && kEventErrorAbort == EC_ERRORABORT &&
                  kEventStreamErrorStopped == EC_STREAM_ERROR_STOPPED,
              "graph event codes");
static_assert(kTypeNotAccepted == VFW_E_TYPE_NOT_ACCEPTED &&
                  kInvalidMediaType == VFW_E_INVALIDMEDIATYPE &&
                  kNoCaptureHardware == VFW_E_NO_CAPTURE_HARDWARE,
              "DirectShow HRESULTs");

namespace {

// Converts in two passes, first for the size and then for the bytes. The length -1 makes both
// passes include the terminator: L"cam" gives size 4, and the final resize leaves 3 characters.
std::string utf8(const wchar_t *text) {
    if (text == nullptr || *text == L'\0') return "";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Size 0 means the conversion failed and size 1 is the terminator alone; both give an empty
    // string.
    if (size <= 1) return "";
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// A media type from GetStreamCaps or GetFormat, freed with it.
struct MediaType {
    AM_MEDIA_TYPE *type = nullptr;
    MediaType() = default;
    MediaType(const MediaType &) = delete;
    MediaType &operator=(const MediaType &) = delete;
    // The format block and pUnk are reached through the structure, so they must go before the
    // structure itself. A null type is normal here, as the call that should have filled it may
    // have failed.
    ~MediaType() {
        if (type == nullptr) return;
        if (type->cbFormat != 0) ::CoTaskMemFree(type->pbFormat);
        if (type->pUnk != nullptr) type->pUnk->Release();
        ::CoTaskMemFree(type);
    }
    // Returns a view into the owned format block, valid only while this object lives. Formats
    // other than FORMAT_VideoInfo give null, and so does a block too short for the header, so
    // callers may read the header's fields without further checks.
    const VIDEOINFOHEADER *video() const {
        if (type == nullptr || type->majortype != MEDIATYPE_Video ||
            type->formattype != FORMAT_VideoInfo || type->cbFormat < sizeof(VIDEOINFOHEADER) ||
            type->pbFormat == nullptr)
            return nullptr;
        return reinterpret_cast<const VIDEOINFOHEADER *>(type->pbFormat);
    }
};

Subtype subtypeOf(const GUID &subtype) {
    if (subtype == MEDIASUBTYPE_MJPG) return Subtype::Mjpeg;
    if (subtype == MEDIASUBTYPE_YUY2) return Subtype::Yuy2;
    if (subtype == MEDIASUBTYPE_RGB24) return Subtype::Rgb24;
    return Subtype::Other;
}

// Leaves entry untouched when it returns false. On success it fills in only what the media type
// knows; index and the interval limits are up to the caller. The height is passed on as reported,
// and DirectShow allows a negative one for top-down images.
bool describe(const MediaType &media, CapsEntry &entry) {
    const VIDEOINFOHEADER *video = media.video();
    if (video == nullptr) return false;
    entry.subtype = subtypeOf(media.type->subtype);
    entry.width = video->bmiHeader.biWidth;
    entry.height = video->bmiHeader.biHeight;
    entry.bitCount = video->bmiHeader.biBitCount;
    entry.averageInterval = video->AvgTimePerFrame;
    return true;
}

// Runs body on a fresh MTA thread of the SDK's own and returns its HRESULT.
Hresult inApartment(const std::function<Hresult()> &body) {
    ComThread thread;
    Hresult hr = kFail;
    thread.call([&] { hr = body(); });
    return hr;
}

// A VARIANT that owns what a property bag read into it.
struct OwnedVariant {
    VARIANT value;
    // IPropertyBag::Read looks at the type already in the variant, so it has to be initialised
    // before the call.
    OwnedVariant() { ::VariantInit(&value); }
    ~OwnedVariant() { ::VariantClear(&value); }
    OwnedVariant(const OwnedVariant &) = delete;
    OwnedVariant &operator=(const OwnedVariant &) = delete;
};

// The text a COM call allocated for its caller, freed with CoTaskMemFree.
struct CoTaskMemFreer {
    void operator()(OLECHAR *text) const { ::CoTaskMemFree(text); }
};
using CoTaskText = std::unique_ptr<OLECHAR, CoTaskMemFreer>;

// On an MTA thread: every moniker of the video input category, with its entry.
template <typename Visit>
HRESULT forEachMoniker(Visit visit) {
    ComPtr<ICreateDevEnum> devices;
    HRESULT hr = ::CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICreateDevEnum, devices.outVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.out(), 0);
    // An empty category is reported as S_FALSE with no enumerator. That is a success code, so a
    // FAILED() test alone would go on to use a null pointer.
    if (hr != S_OK || !monikers) return FAILED(hr) ? hr : S_FALSE;  // S_FALSE: none
    int position = 0;
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.out(), nullptr) != S_OK) break;
        DeviceEntry entry;
        ComPtr<IPropertyBag> bag;
        // A moniker whose property bag cannot be opened is still visited, with the bag's fields
        // left at their defaults.
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.outVoid()))) {
            {
                OwnedVariant name;
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name.value, nullptr)) &&
                    name.value.vt == VT_BSTR)
                    entry.friendlyName = utf8(name.value.bstrVal);
            }
            {
                // Absent under Wine (ERROR_FILE_NOT_FOUND): the entry then has no path.
                OwnedVariant path;
                if (SUCCEEDED(bag->Read(L"DevicePath", &path.value, nullptr)) &&
                    path.value.vt == VT_BSTR)
                    entry.devicePath = utf8(path.value.bstrVal);
            }
            OwnedVariant index;
            // Converts the variant in place to a 32-bit integer, whatever numeric or text type the
            // driver stored. If the value is absent or cannot be converted, vfwIndex keeps its
            // default.
            if (SUCCEEDED(bag->Read(L"VFWIndex", &index.value, nullptr)) &&
                SUCCEEDED(::VariantChangeType(&index.value, &index.value, 0, VT_I4)))
                entry.vfwIndex = index.value.lVal;
        }
        ComPtr<IBindCtx> context;
        LPOLESTR name = nullptr;
        // The display name is what bind() later compares with. If it cannot be read, monikerName
        // stays as DeviceEntry made it.
        if (SUCCEEDED(::CreateBindCtx(0, context.out())) &&
            SUCCEEDED(moniker->GetDisplayName(context.get(), nullptr, &name)) && name != nullptr) {
            const CoTaskText owned(name);
            entry.monikerName = utf8(owned.get());
        }
        // The position advances for each moniker the enumerator yields, including those with
        // unreadable properties. A visitor returning false ends the walk, and the function still
        // returns S_OK.
        if (!visit(entry, moniker, position++)) break;
    }
    return S_OK;
}

// Hands each buffer of the grabber to the sink.
class GrabberCallback final : public SampleGrabberCallback {
  public:
    explicit GrabberCallback(SampleSink sink) : sink_(std::move(sink)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (object == nullptr) return E_POINTER;
        // Answers for just these two interfaces. The pointer handed out carries a reference of its
        // own, as COM requires.
        if (iid == IID_IUnknown || iid == kIidSampleGrabberCallback) {
            *object = static_cast<SampleGrabberCallback *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        // The object lives on the heap and deletes itself with its last reference, so no member
        // may be touched after this line.
        if (left == 0) delete this;
        return left;
    }
    // Not used for delivery, since build() asks the grabber for BufferCB.
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE *buffer, long length) override {
        // The lock is held while the sink runs, which is what lets detach() wait for a sample in
        // progress. The sink therefore must not wait for stop(), which calls detach() and would
        // block on this same lock.
        std::lock_guard<std::mutex> lock(mutex_);
        // The buffer is the grabber's own and is valid only during this call, so a sink that needs
        // the bytes later has to copy them.
        if (sink_ && buffer != nullptr && length > 0)
            sink_(buffer, static_cast<std::size_t>(length));
        return S_OK;
    }
    // After this returns no sample reaches the sink.
    void detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = nullptr;
    }

  private:
    // Starts at 1 for the creator. callback_ takes over that reference through out(), without
    // another AddRef().
    std::atomic<ULONG> references_{1};
    std::mutex mutex_;
    SampleSink sink_;
};

// The first output pin of a filter with IAMStreamConfig, preferring the capture category.
HRESULT capturePin(IBaseFilter *filter, ComPtr<IPin> &found) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.out());
    if (FAILED(hr)) return hr;
    ComPtr<IPin> fallback;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.out(), nullptr) != S_OK) break;
        PIN_DIRECTION direction;
        // An unreadable or input pin is skipped rather than ending the search, as a later pin may
        // still do.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        ComPtr<IAMStreamConfig> config;
        if (FAILED(pin.as(IID_IAMStreamConfig, config))) continue;
        ComPtr<IKsPropertySet> properties;
        GUID category = GUID_NULL;
        DWORD returned = 0;
        // Not every pin tells its category. One that does not can still be chosen as the fallback
        // below.
        if (SUCCEEDED(pin.as(IID_IKsPropertySet, properties)) &&
            SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                      &category, sizeof category, &returned)) &&
            category == PIN_CATEGORY_CAPTURE) {
            found = pin;
            return S_OK;
        }
        // Remembers the first usable pin only. With a preview pin first and a capture pin second,
        // the preview pin lands here, and the capture pin still wins when the loop reaches it.
        if (!fallback) fallback = pin;
    }
    if (!fallback) return VFW_E_NO_CAPTURE_HARDWARE;
    found = fallback;
    return S_OK;
}

// One bound camera and, while it runs, its filter graph. The COM members are used only inside
// tasks on thread_, and new methods have to keep to that. The stream and format methods use
// config_ without a null check, so they need a successful bind() first.
class ComDevice final : public CaptureDevice {
  public:
    // On thread_: binds the moniker with this display name.
    Hresult bind(const std::string &monikerName) {
        Hresult result = kFail;
        thread_.call([&] {
            // S_FALSE stands for "nothing bound yet". As a success code it lets the test on seen
            // below turn a missing camera into an error.
            HRESULT hr = S_FALSE;
            bool seen = false;
            const HRESULT listed =
                forEachMoniker([&](const DeviceEntry &entry, ComPtr<IMoniker> &moniker, int) {
                    if (entry.monikerName != monikerName) return true;
                    seen = true;
                    // The result is kept in hr because forEachMoniker() reports only on the
                    // listing: it returns S_OK after an early stop even if this binding failed.
                    hr =
                        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter_.outVoid());
                    return false;
                });
            // A failed listing takes precedence, so its own error is returned and not "file not
            // found".
            if (FAILED(listed)) hr = listed;
            if (!seen && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
            if (SUCCEEDED(hr)) hr = capturePin(filter_.get(), pin_);
            if (SUCCEEDED(hr)) hr = pin_.as(IID_IAMStreamConfig, config_);
            result = static_cast<Hresult>(hr);
        });
        return result;
    }

    // The graph goes first, since it refers to the capture filter. The remaining references are
    // then dropped on thread_, so that the filter is released in the apartment it was made in.
    ~ComDevice() override {
        stop();
        thread_.call([this] {
            config_.reset();
            pin_.reset();
            filter_.reset();
        });
    }

    // Appends to caps without clearing it, so the caller passes an empty vector to get just this
    // camera's entries.
    Hresult streamCaps(std::vector<CapsEntry> &caps) override {
        Hresult result = kFail;
        thread_.call([&] {
            int count = 0;
            int size = 0;
            HRESULT hr = config_->GetNumberOfCapabilities(&count, &size);
            // GetStreamCaps() writes a structure of the size reported here. Any other size would
            // not match the local config buffer, so it is refused before the first write.
            if (SUCCEEDED(hr) && size != static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
                hr = E_UNEXPECTED;
            for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
                MediaType media;
                VIDEO_STREAM_CONFIG_CAPS config{};
                // One unreadable entry is skipped and does not fail the whole list. The same goes
                // below for entries without a plain video header.
                if (FAILED(
                        config_->GetStreamCaps(i, &media.type, reinterpret_cast<BYTE *>(&config))))
                    continue;
                CapsEntry entry;
                if (!describe(media, entry)) continue;
                // The driver's own number is kept, as setFormat() passes it back to
                // GetStreamCaps(). With entry 1 of 0 to 2 skipped, caps holds indices 0 and 2, so
                // a position in caps is no substitute.
                entry.index = i;
                entry.minInterval = config.MinFrameInterval;
                entry.maxInterval = config.MaxFrameInterval;
                caps.push_back(entry);
            }
            result = static_cast<Hresult>(hr);
        });
        return result;
    }

    // Fetches the entry from the driver again by its index; the other fields of format are not
    // used. The interval counts units of 100 ns, so 333333 is about 30 frames a second, and zero
    // or less keeps the driver's default.
    Hresult setFormat(const CapsEntry &format, std::int64_t interval) override {
        Hresult result = kFail;
        thread_.call([&] {
            MediaType media;
            VIDEO_STREAM_CONFIG_CAPS config{};
            HRESULT hr = config_->GetStreamCaps(format.index, &media.type,
                                                reinterpret_cast<BYTE *>(&config));
            // Must come before the cast below, which is valid only for a block that video() has
            // accepted.
            if (SUCCEEDED(hr) && media.video() == nullptr) hr = VFW_E_INVALIDMEDIATYPE;
            if (SUCCEEDED(hr) && interval > 0)
                reinterpret_cast<VIDEOINFOHEADER *>(media.type->pbFormat)->AvgTimePerFrame =
                    interval;
            if (SUCCEEDED(hr)) hr = config_->SetFormat(media.type);
            result = static_cast<Hresult>(hr);
        });
        return result;
    }

    // Fills the fields that describe() sets and leaves index and the interval limits as the caller
    // had them.
    Hresult currentFormat(CapsEntry &format) override {
        Hresult result = kFail;
        thread_.call([&] {
            MediaType media;
            HRESULT hr = config_->GetFormat(&media.type);
            if (SUCCEEDED(hr) && !describe(media, format)) hr = VFW_E_INVALIDMEDIATYPE;
            result = static_cast<Hresult>(hr);
        });
        return result;
    }

    Hresult run(SampleSink sink) override {
        Hresult result = kFail;
        thread_.call([&] { result = static_cast<Hresult>(build(std::move(sink))); });
        // Clears away a graph that was only partly built. It is called out here because stop()
        // queues its own task on thread_; from inside the task above it would wait for itself
        // forever.
        if (failed(result)) stop();
        return result;
    }

    // Polls without waiting and takes at most one event per call. False means that no event is
    // queued or that no graph exists.
    bool nextEvent(GraphEvent &event) override {
        bool got = false;
        thread_.call([&] {
            if (!events_) return;
            long code = 0;
            LONG_PTR first = 0;
            LONG_PTR second = 0;
            if (events_->GetEvent(&code, &first, &second, 0) != S_OK) return;
            event.code = code;
            event.param1 = first;
            event.param2 = second;
            // Frees whatever the event's parameters refer to. The copies in event are therefore
            // plain numbers for the caller and must not be followed as pointers.
            events_->FreeEventParams(code, first, second);
            got = true;
        });
        return got;
    }

    // May be called at any stage, even twice or after a partial build, as each member is tested
    // first. Streaming ends before the sink is detached, so once this returns the sink is no
    // longer called.
    void stop() override {
        thread_.call([this] {
            if (control_) control_->Stop();
            if (callback_) callback_->detach();
            // Makes the grabber let go of its reference to the callback, so the reset below can
            // free it.
            if (grabber_) grabber_->SetCallback(nullptr, 1);
            // The capture filter stays bound (it may be used again); the rest goes.
            if (graph_ && filter_) graph_->RemoveFilter(filter_.get());
            events_.reset();
            control_.reset();
            grabber_.reset();
            callback_.reset();
            graph_.reset();
        });
    }

  private:
    // Makes the graph, sets up the grabber, connects the pins and starts the stream. It may return
    // at any step with members already set, and relies on run() to call stop() then. Must run on
    // thread_.
    HRESULT build(SampleSink sink) {
        MediaType format;
        HRESULT hr = config_->GetFormat(&format.type);
        if (SUCCEEDED(hr) && format.video() == nullptr) hr = VFW_E_INVALIDMEDIATYPE;
        if (FAILED(hr)) return hr;
        hr = ::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.outVoid());
        if (FAILED(hr)) return hr;
        ComPtr<IBaseFilter> grabberFilter;
        hr = ::CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                grabberFilter.outVoid());
        if (FAILED(hr)) return hr;
        hr = grabberFilter.as(kIidSampleGrabber, grabber_);
        if (FAILED(hr)) return hr;
        ComPtr<IBaseFilter> renderer;
        hr = ::CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.outVoid());
        if (FAILED(hr)) return hr;
        // Only the capture pin's own format: no decoder or converter may come in between,
        // so MJPEG arrives as the camera compressed it.
        AM_MEDIA_TYPE wanted = *format.type;
        // The copy borrows the format block, which format still owns and frees. Clearing pUnk
        // keeps the borrowed interface pointer out of what the grabber is given.
        wanted.pUnk = nullptr;
        if (FAILED(hr = grabber_->SetMediaType(&wanted))) return hr;
        // One-shot mode would end the stream after the first sample.
        if (FAILED(hr = grabber_->SetOneShot(FALSE))) return hr;
        // The grabber need not keep a copy of each sample, since the callback gets the buffer
        // directly.
        if (FAILED(hr = grabber_->SetBufferSamples(FALSE))) return hr;
        *callback_.out() = new GrabberCallback(std::move(sink));  // its first reference
        // The 1 selects BufferCB; 0 would select SampleCB, which drops its samples here.
        if (FAILED(hr = grabber_->SetCallback(callback_.get(), 1))) return hr;
        if (FAILED(hr = graph_->AddFilter(filter_.get(), L"camera"))) return hr;
        if (FAILED(hr = graph_->AddFilter(grabberFilter.get(), L"sink"))) return hr;
        if (FAILED(hr = graph_->AddFilter(renderer.get(), L"end"))) return hr;
        ComPtr<IPin> grabberIn;
        ComPtr<IPin> grabberOut;
        ComPtr<IPin> rendererIn;
        if (FAILED(hr = firstPin(grabberFilter.get(), PINDIR_INPUT, grabberIn))) return hr;
        if (FAILED(hr = firstPin(grabberFilter.get(), PINDIR_OUTPUT, grabberOut))) return hr;
        if (FAILED(hr = firstPin(renderer.get(), PINDIR_INPUT, rendererIn))) return hr;
        // ConnectDirect() adds no filters of its own, unlike Connect(), and fails if the grabber
        // refuses the type.
        if (FAILED(hr = graph_->ConnectDirect(pin_.get(), grabberIn.get(), format.type))) return hr;
        // No type is given, so the two filters agree on one themselves.
        if (FAILED(hr = graph_->ConnectDirect(grabberOut.get(), rendererIn.get(), nullptr)))
            return hr;
        if (FAILED(hr = graph_.as(IID_IMediaEventEx, events_))) return hr;
        if (FAILED(hr = graph_.as(IID_IMediaControl, control_))) return hr;
        // No reference clock: samples go through as they come.
        ComPtr<IMediaFilter> timing;
        if (SUCCEEDED(graph_.as(IID_IMediaFilter, timing))) timing->SetSyncSource(nullptr);
        hr = control_->Run();
        // S_FALSE means the graph is still on its way to running. GetState() then waits for the
        // change and returns an error if it fails.
        if (hr == S_FALSE) {
            OAFilterState state = State_Stopped;
            hr = control_->GetState(kRunWaitMs, &state);
            // A camera that is merely slow to start counts as running after the wait; a later
            // failure has to show up through nextEvent() or missing samples.
            if (hr == VFW_S_STATE_INTERMEDIATE || hr == VFW_S_CANT_CUE) hr = S_OK;
        }
        return FAILED(hr) ? hr : S_OK;
    }

    // Unlike capturePin() it looks at direction alone, which is enough for the grabber and the
    // renderer.
    static HRESULT firstPin(IBaseFilter *filter, PIN_DIRECTION wanted, ComPtr<IPin> &found) {
        ComPtr<IEnumPins> pins;
        HRESULT hr = filter->EnumPins(pins.out());
        if (FAILED(hr)) return hr;
        for (;;) {
            ComPtr<IPin> pin;
            if (pins->Next(1, pin.out(), nullptr) != S_OK) break;
            PIN_DIRECTION direction;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
                found = pin;
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }

    // In milliseconds. It bounds the wait for a slow start, and thread_ can serve no other call
    // meanwhile.
    static constexpr DWORD kRunWaitMs = 5000;

    // Declared first so that it is destroyed last, after the COM pointers below.
    ComThread thread_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> pin_;
    ComPtr<IAMStreamConfig> config_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<SampleGrabber> grabber_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IMediaControl> control_;
    ComPtr<GrabberCallback> callback_;
};

// Holds no state. Listing uses a short-lived thread and lets only plain data out of it, while each
// bound device brings its own thread.
class ComSystem final : public DshowSystem {
  public:
    Hresult listDevices(std::vector<DeviceEntry> &devices) override {
        return inApartment([&devices] {
            std::vector<DeviceEntry> found;
            const HRESULT hr =
                forEachMoniker([&found](const DeviceEntry &entry, ComPtr<IMoniker> &, int) {
                    found.push_back(entry);
                    return true;
                });
            // The caller's list is replaced only on success. With no camera present the S_FALSE
            // result still counts, so the list becomes empty.
            if (SUCCEEDED(hr)) devices = std::move(found);
            return static_cast<Hresult>(hr);
        });
    }

    Hresult bind(const std::string &monikerName, std::unique_ptr<CaptureDevice> &device) override {
        auto bound = std::make_unique<ComDevice>();
        const Hresult hr = bound->bind(monikerName);
        // On failure the half-bound device is destroyed here and the caller's pointer stays as it
        // was.
        if (failed(hr)) return hr;
        device = std::move(bound);
        return hr;
    }
};

}  // namespace

std::shared_ptr<DshowSystem> systemDshow() { return std::make_shared<ComSystem>(); }

// Only the exact value "0" turns the cameras off: unset, empty or "00" leaves them on. The
// variable is read anew on each call.
bool dshowCamerasEnabled() {
    const char *value = std::getenv(kDshowVariable);
    return value == nullptr || std::string(value) != "0";
}

}  // namespace usbcam::dshow
