// login_table.cpp - opening, finding and ending logins.
#include "sdk/login_table.h"

namespace usbcam {

// Holds the logins by handle and gives up their preview channels when a login ends or its camera
// goes. close(), closeAll() and retireChannels() move the channel pointers out to the caller and
// do not stop the channels themselves; requestStopChannels() asks them to stop but leaves them in
// place.
bool Login::names(const usbsim::CameraSpec &camera) const {
    return vid == camera.vid && pid == camera.pid && serialNumber == camera.serialNumber;
}

int LoginTable::open(const usbsim::CameraSpec &camera) {
    Login login;
    login.handle = nextHandle_++;
    login.vid = camera.vid;
    login.pid = camera.pid;
    login.serialNumber = camera.serialNumber;
    // Read before login is moved into the map.
    const int handle = login.handle;
    logins_.emplace(handle, std::move(login));
    return handle;
}

Login *LoginTable::find(int handle) {
    if (handle < 0) return nullptr;
    const auto found = logins_.find(handle);
    return found == logins_.end() ? nullptr : &found->second;
}

std::shared_ptr<PreviewChannel> LoginTable::close(int handle) {
    const auto found = logins_.find(handle);
    if (found == logins_.end()) return nullptr;
    // Taken out first, since erasing the entry destroys the login and its share of the channel.
    std::shared_ptr<PreviewChannel> channel = std::move(found->second.channel);
    logins_.erase(found);
    return channel;
}

std::vector<std::shared_ptr<PreviewChannel>> LoginTable::closeAll() {
    std::vector<std::shared_ptr<PreviewChannel>> channels;
    for (auto &entry : logins_)
        if (entry.second.channel) channels.push_back(std::move(entry.second.channel));
    logins_.clear();
    return channels;
}

void LoginTable::retireChannels(const usbsim::CameraSpec &camera, const PreviewChannel *skip,
                                std::vector<std::shared_ptr<PreviewChannel>> &stopped) {
    for (auto &entry : logins_) {
        Login &login = entry.second;
        if (!login.names(camera)) continue;
        // A null skip spares no channel, as login.channel is known to be set here.
        if (login.channel && login.channel.get() != skip) {
            stopped.push_back(std::move(login.channel));
            login.channel.reset();
            // The login stays open without a channel; only its preview is gone.
            login.channelNumber = -1;
        }
    }
}

void LoginTable::requestStopChannels(const usbsim::CameraSpec &camera, const PreviewChannel *skip) {
    for (auto &entry : logins_) {
        Login &login = entry.second;
        if (login.channel && login.channel.get() != skip && login.names(camera))
            login.channel->requestStop();
    }
}

void LoginTable::restartNumbering() {
    // Call with the table empty: emplace() does not replace an entry, so a login still under
    // handle 0 would keep its place.
    nextHandle_ = 0;
    nextChannel_ = 0;
}

}  // namespace usbcam
