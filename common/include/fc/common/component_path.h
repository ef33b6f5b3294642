// component_path.h - the component data directory.
#ifndef FC_COMMON_COMPONENT_PATH_H
#define FC_COMMON_COMPONENT_PATH_H

#include <string>

namespace services {

// The data directory as chosen, with the reason when it must not be used.
struct DataDirectory {
    std::string path;     // ends with '/'; empty when none could be chosen or it is refused
    std::string chosen;   // the directory that was chosen, also when it is refused
    std::string refusal;  // why it is refused ("" when usable)
};

// Why a data directory is refused: the cause as the refusal names it, for the component's
// record and for tools that report the refusal in their own words.
inline constexpr const char *kRefusalNotAbsolute = "no absolute directory is set";
inline constexpr const char *kRefusalRoot = "it is the root directory";
inline constexpr const char *kRefusalHome = "it is the home directory or holds it";
inline constexpr const char *kRefusalNotADirectory = "it is not a directory";
inline constexpr const char *kRefusalUnexamined = "it cannot be examined";
inline constexpr const char *kRefusalOtherUser = "it belongs to another user";
// The group or other users have write permission on it (mode bits 020 or 002).
inline constexpr const char *kRefusalOthersCanWrite = "others can write to it";

// Chooses the component's data directory: $FC_DATA_DIR when set, else
// $XDG_DATA_HOME/FaceCollection/, else $HOME/.local/share/FaceCollection/. A relative setting
// is not used: a relative FC_DATA_DIR, or no usable HOME, gives no path, and a relative
// XDG_DATA_HOME is skipped. The directory, and its missing parents, are made (mode 0700, since
// it holds pictures of people); the mode of an existing one is never changed (it may be a
// directory the user shares on purpose, such as /srv), but one that the group or others can
// write to is refused.
//
// A directory that is plainly wrong for working files that the component deletes and for
// pictures of people is refused: "/", the home directory or any directory above it, one that
// is not a directory, one that another user owns, one that others (group or world) can write
// to. One that is missing and cannot be made is not refused: what is written there fails.
// Asked afresh on every call; any thread. Writes no log record: the caller reports.
DataDirectory checkedComponentDataDirectory();

// The path of checkedComponentDataDirectory(): ends with '/', or empty when none can be used.
std::string componentDataDirectory();

// The environment variable that names the directory below which the data directory is chosen
// when FC_DATA_DIR is not set: "HOME" (on Windows "LOCALAPPDATA").
const char *homeVariable();

}  // namespace services

#endif  // FC_COMMON_COMPONENT_PATH_H
