// ComponentPath.h - the component data directory.
#ifndef SERVICES_COMPONENTPATH_H
#define SERVICES_COMPONENTPATH_H

#include <string>

namespace services {

// Path of the component's data directory, ending with '/': $FC_DATA_DIR when set, else
// $XDG_DATA_HOME/FaceCollection/, else $HOME/.local/share/FaceCollection/. A relative setting
// is not used: a relative FC_DATA_DIR, or no usable HOME, gives the empty string, and a
// relative XDG_DATA_HOME is skipped. The directory, and its missing parents, are made (mode
// 0700, since it holds pictures of people). Asked afresh on every call; any thread.
std::string componentDataDirectory();

}  // namespace services

#endif  // SERVICES_COMPONENTPATH_H
