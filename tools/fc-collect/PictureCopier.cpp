// PictureCopier.cpp - naming and copying of the saved pictures (the system's file operations
// are in PictureFiles.h).
#include "PictureCopier.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <system_error>
#include <vector>

#include "PictureFiles.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// Larger than any snapshot of a camera; a larger file is not a picture of ours.
constexpr std::uint64_t kMaxPictureBytes = 64 * 1024 * 1024;

// The serial number with every character other than [A-Za-z0-9._-] replaced by '_'.
std::string fileNameStem(const std::string &serialNumber) {
    std::string stem = serialNumber.empty() ? "camera" : serialNumber;
    for (char &c : stem) {
        const bool fit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!fit) c = '_';
    }
    if (stem[0] == '.') stem[0] = '_';
    return stem;
}

// "YYYYMMDD-HHMMSS.mmm" in local time.
std::string timestamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char withMilliseconds[40];
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03lld", text,
                  static_cast<long long>(milliseconds < 0 ? milliseconds + 1000 : milliseconds));
    return withMilliseconds;
}

// A JPEG starts with the start-of-image marker and ends with the end-of-image marker.
bool isJpeg(const std::vector<char> &bytes) {
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    return bytes.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF &&
           at(bytes.size() - 2) == 0xFF && at(bytes.size() - 1) == 0xD9;
}

// The picture at source: a regular file, not reached through a link at its name, at most
// kMaxPictureBytes long, and a JPEG.
std::vector<char> readPicture(const std::string &source) {
    InputFile input(source);
    if (input.size() > kMaxPictureBytes) {
        throw std::system_error(std::make_error_code(std::errc::file_too_large),
                                source + " is too large");
    }
    std::vector<char> bytes(static_cast<size_t>(input.size()) + 1);
    size_t filled = 0;
    while (filled < bytes.size()) {
        const size_t got = input.read(bytes.data() + filled, bytes.size() - filled);
        if (got == 0) break;
        filled += got;
    }
    if (filled > input.size()) {
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                source + " grew while read");
    }
    bytes.resize(filled);
    if (!isJpeg(bytes)) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                source + " is not a JPEG picture");
    }
    return bytes;
}

// The longest name a file may have (NAME_MAX of the usual file systems; 255 UTF-16 units on
// Windows, which the ASCII names here never exceed either).
constexpr std::size_t kNameMax = 255;
// What a temporary name adds to its base: "." + base + "." + 12 random characters + ".tmp".
// It is the longest name made from a base (a final name adds "-<attempt>.jpg").
constexpr std::size_t kTemporaryExtra = 18;

// 64-bit FNV-1a of text, as 16 hexadecimal digits.
std::string hashText(const std::string &text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// stem as it is when it fits in room bytes; else cut, with "-" and the serial number's hash
// after it, so that long serial numbers that share a beginning keep apart.
std::string stemWithin(const std::string &stem, const std::string &serialHash, std::size_t room) {
    if (stem.size() <= room) return stem;
    const std::size_t kept = room > serialHash.size() + 1 ? room - serialHash.size() - 1 : 0;
    return stem.substr(0, kept) + "-" + serialHash;
}

// ".<base>.<random>.tmp" in the directory: hidden and never a final name.
std::string temporaryName(const std::string &base) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += kDigits[generator() % 36];
    return "." + base + "." + suffix + ".tmp";
}

}  // namespace

PictureCopier::PictureCopier(const std::filesystem::path &directory, std::string serialNumber)
    : stem_(fileNameStem(serialNumber)), serialHash_(hashText(serialNumber)) {
    std::error_code error;
    directory_ = std::filesystem::absolute(directory, error).lexically_normal();
    if (!error) makePrivateDirectories(directory_, error);
    if (error) {
        throw ToolError("cannot make the picture directory " + directory.string() + ": " +
                        error.message());
    }
}

std::filesystem::path PictureCopier::copy(const std::string &source,
                                          std::chrono::system_clock::time_point when) {
    const std::vector<char> picture = readPicture(source);

    ++counter_;
    char number[16];
    std::snprintf(number, sizeof number, "%04u", counter_);
    const std::string rest = "_" + timestamp(when) + "_" + number;
    // Every name made from base stays within kNameMax: a serial number too long for that is
    // shortened (its hash keeps it apart); one that fits is used as it is.
    const std::string base =
        stemWithin(stem_, serialHash_, kNameMax - kTemporaryExtra - rest.size()) + rest;

    OutputDirectory directory(directory_);
    std::string temporary = temporaryName(base);
    for (int attempt = 0; !directory.writeNewFile(temporary, picture); ++attempt) {
        if (attempt > 16) {
            throw std::system_error(std::make_error_code(std::errc::file_exists),
                                    "cannot create a file in " + directory_.string());
        }
        temporary = temporaryName(base);
    }
    std::filesystem::path target;
    try {
        // The final name is taken only by a complete, synced copy, and never replaces a file.
        for (int attempt = 1;; ++attempt) {
            const std::string name =
                base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".jpg";
            if (directory.renameNoReplace(temporary, name)) {
                target = directory_ / name;
                break;
            }
        }
    } catch (...) {
        directory.remove(temporary);
        throw;
    }
    directory.sync();
    return target;
}

}  // namespace fccollect
