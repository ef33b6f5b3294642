// The snapshot directory: naming the next picture file and purging the old ones.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"
#include "services/ComponentPath.h"
#include "services/DebugOutput.h"
#include "services/PathStyle.h"
#include "services/PortableRuntime.h"

namespace FaceCollection {
namespace {

// A picture path holds at most this many bytes, so that it fits the capture record.
constexpr size_t kPicturePathBufferSize = 260;
constexpr size_t kDebugMessageBufferSize = 256;

// One entry of a directory being purged.
struct PurgeEntry {
    std::string name;
    bool isDirectory;
};

// One directory of the purge's stack: what it held when the purge entered it, how far the
// purge has come through that, which directory it is and its name in the level below.
struct PurgeLevel {
    std::vector<PurgeEntry> entries;
    size_t next = 0;
    services::DirectoryIdentity identity;
    std::string name;
};

bool sameDirectory(const services::DirectoryIdentity &a, const services::DirectoryIdentity &b) {
    return a.device == b.device && a.inode == b.inode;
}

// Lists an open directory into level ("." and ".." left out); false when it cannot be
// identified. Its entries are read before any is deleted, in the order the runtime gives.
bool enterLevel(services::PortableRuntime &runtime, services::DirectoryHandle directory,
                PurgeLevel *level) {
    if (runtime.identifyDirectory(directory, &level->identity) != 0) {
        return false;
    }
    services::DirectoryEntry entry;
    while (runtime.findNextFile(directory, &entry) != -1) {
        std::string name(entry.name, strnlen(entry.name, sizeof entry.name));
        if (name == "." || name == "..") {
            continue;
        }
        level->entries.push_back(
            PurgeEntry{std::move(name), entry.type == services::kEntryTypeDirectory});
    }
    return true;
}

// The snapshot directory belongs to this user, or the component leaves it alone.
bool ownedByUser(const services::DirectoryIdentity &identity) {
    return services::ownedByThisUser(identity);
}

}  // namespace

std::string USBOperator::makeTempFacePicturePath() {
    const services::DataDirectory checked = services::checkedComponentDataDirectory();
    if (!checked.chosen.empty() && !checked.refusal.empty()) {
        FC_LOG_ERROR("The component data directory %s is refused: %s.", checked.chosen.c_str(),
                     checked.refusal.c_str());
    }
    const std::string &dataDirectory = checked.path;
    // Only an absolute directory is purged: an empty or relative one would make the purge act
    // on a directory below the working directory.
    if (!services::isAbsolutePath(dataDirectory)) {
        return std::string();
    }
    const std::string snapshotDirectory = dataDirectory + "snapshot";
    deleteDirectory(snapshotDirectory);

    services::PortableRuntime &runtime = services::portableRuntime();
    services::DirectoryHandle handle = runtime.openDirectory(snapshotDirectory.c_str());
    if (handle == nullptr) {
        // A link in its place (the open refuses it with ELOOP) is replaced by a directory;
        // anything else under the name is left alone.
        const bool link = services::isLinkRefusal(runtime.lastError());
        if (link) {
            runtime.deleteFile(snapshotDirectory.c_str());
        }
        runtime.makeDirectory(snapshotDirectory.c_str());
        // A link that could not be replaced stays in the way: no picture goes through it.
        if (link) {
            handle = runtime.openDirectory(snapshotDirectory.c_str());
            if (handle == nullptr) {
                return std::string();
            }
            runtime.closeDirectory(handle);
        }
    } else {
        services::DirectoryIdentity identity;
        const bool usable =
            runtime.identifyDirectory(handle, &identity) == 0 && ownedByUser(identity);
        if (usable && (identity.mode & 077) != 0) {
            runtime.restrictToOwner(handle);
        }
        runtime.closeDirectory(handle);
        if (!usable) {
            FC_LOG_ERROR("The snapshot directory %s does not belong to this user; it is not used.",
                         snapshotDirectory.c_str());
            return std::string();
        }
    }

    char buffer[kPicturePathBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    const int tick = static_cast<int>(runtime.millisecondTick());
    const int length = std::snprintf(buffer, sizeof buffer, "%s%c%d.jpg", snapshotDirectory.c_str(),
                                     services::kPathSeparator, tick);
    // A path that does not fit is refused rather than cut.
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return std::string();
    }
    return std::string(buffer);
}

// The purge walks the tree with directory handles, never with paths: every entry is opened
// or deleted relative to the open directory that lists it, links are never followed and no
// other mount is entered, so nothing outside the tree is reached whatever is renamed
// meanwhile. The walk keeps its own stack of levels instead of recursing, and holds at most
// the root and one more directory open: it climbs back through ".." and stops when that is
// not the directory it came from (it was moved away).
void USBOperator::deleteDirectory(const std::string &dir) {
    services::PortableRuntime &runtime = services::portableRuntime();
    services::DirectoryHandle root = runtime.openDirectory(dir.c_str());
    if (root == nullptr) {
        return;
    }
    PurgeLevel first;
    if (!enterLevel(runtime, root, &first) || !ownedByUser(first.identity)) {
        runtime.closeDirectory(root);
        return;
    }
    std::vector<PurgeLevel> levels;
    levels.push_back(std::move(first));
    services::DirectoryHandle current = root;
    bool complete = true;
    while (true) {
        PurgeLevel &level = levels.back();
        if (level.next == level.entries.size()) {
            if (levels.size() == 1) {
                break;
            }
            const std::string name = level.name;
            levels.pop_back();
            services::DirectoryHandle parent = root;
            if (levels.size() > 1) {
                parent = runtime.openParentDirectory(current);
                services::DirectoryIdentity identity;
                if (parent != nullptr && (runtime.identifyDirectory(parent, &identity) != 0 ||
                                          !sameDirectory(identity, levels.back().identity))) {
                    runtime.closeDirectory(parent);
                    parent = nullptr;
                }
            }
            runtime.closeDirectory(current);
            current = parent;
            if (current == nullptr) {
                complete = false;
                break;
            }
            runtime.removeDirectoryAt(current, name.c_str());
            continue;
        }
        const PurgeEntry entry = level.entries[level.next++];
        if (entry.isDirectory) {
            services::DirectoryHandle child = runtime.openSubdirectory(current, entry.name.c_str());
            if (child == nullptr) {
                continue;
            }
            PurgeLevel next;
            if (!enterLevel(runtime, child, &next)) {
                runtime.closeDirectory(child);
                continue;
            }
            next.name = entry.name;
            if (current != root) {
                runtime.closeDirectory(current);
            }
            current = child;
            levels.push_back(std::move(next));
        } else if (runtime.deleteFileAt(current, entry.name.c_str()) == -1) {
            char message[kDebugMessageBufferSize];
            std::memset(message, 0, sizeof message);
            std::snprintf(message, sizeof message, "Failed to delete file, error code : %d.\n",
                          runtime.lastError());
            services::debugOutput(message);
        }
    }
    if (current != nullptr && current != root) {
        runtime.closeDirectory(current);
    }
    // Closed before the removal: a directory removed while it is still open is only put on the
    // file system's orphan list, and the close then pays for freeing it (on ext4 several times
    // what the removal itself costs).
    runtime.closeDirectory(root);
    if (complete) {
        runtime.removeDirectory(dir.c_str());
    }
}

}  // namespace FaceCollection
