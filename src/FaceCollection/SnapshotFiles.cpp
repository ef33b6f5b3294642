// The snapshot directory: naming the next picture file and purging the old ones.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "FaceCollection/Log.h"
#include "FaceCollection/USBOperator.h"
#include "fc/common/component_path.h"
#include "fc/common/path_style.h"
#include "services/DebugOutput.h"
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

// The record of the snapshot directory that the component made, beside it in the data
// directory: "snapshot <device> <inode>". The directory also carries the runtime's mark
// (markDirectory), which tells it from one made anew under the same name with the inode
// number reused. A snapshot directory that the record and the mark do not describe was not
// made here (the user's own, or one of an earlier version) and is never purged.
constexpr const char *kSnapshotRecordName = "snapshot.made";
constexpr size_t kSnapshotRecordBytes = 128;

bool recordedSnapshot(services::PortableRuntime &runtime, const std::string &recordPath,
                      services::DirectoryIdentity *identity) {
    char buffer[kSnapshotRecordBytes];
    const int length = runtime.readSmallFile(recordPath.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return false;
    }
    buffer[length] = '\0';
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (std::sscanf(buffer, "snapshot %llu %llu", &device, &inode) != 2) {
        return false;
    }
    identity->device = device;
    identity->inode = inode;
    return true;
}

// The open directory, identified as given, is the snapshot directory that the component
// made: the record names it, and it has the component's mark where marks are kept.
bool madeHere(services::PortableRuntime &runtime, const std::string &recordPath,
              services::DirectoryHandle directory, const services::DirectoryIdentity &identity) {
    services::DirectoryIdentity recorded;
    return recordedSnapshot(runtime, recordPath, &recorded) && sameDirectory(recorded, identity) &&
           runtime.isMarkedDirectory(directory) != 0;
}

// Marks and records the snapshot directory at path as the component's own, unless it is.
void recordSnapshot(services::PortableRuntime &runtime, const std::string &recordPath,
                    const std::string &path) {
    services::DirectoryHandle handle = runtime.openDirectory(path.c_str());
    if (handle == nullptr) {
        return;
    }
    services::DirectoryIdentity made;
    const bool known = runtime.identifyDirectory(handle, &made) == 0;
    const bool recorded = known && madeHere(runtime, recordPath, handle, made);
    if (known && !recorded) {
        runtime.markDirectory(handle);
    }
    runtime.closeDirectory(handle);
    if (!known || recorded) {
        return;
    }
    char record[kSnapshotRecordBytes];
    const int length = std::snprintf(record, sizeof record, "snapshot %llu %llu\n",
                                     static_cast<unsigned long long>(made.device),
                                     static_cast<unsigned long long>(made.inode));
    if (runtime.replaceFile(recordPath.c_str(), record, static_cast<size_t>(length)) != 0) {
        FC_LOG_ERROR("Failed to record the snapshot directory %s in %s, error code : %d.",
                     path.c_str(), recordPath.c_str(), runtime.lastError());
    }
}

// "snapshot.kept-20261225-140102" beside path, from the wall clock in UTC.
std::string keptName(const std::string &path, int attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string name = path + ".kept-" + stamp;
    if (attempt > 0) {
        name += "-" + std::to_string(attempt + 1);
    }
    return name;
}

constexpr int kKeptNameAttempts = 100;

// A snapshot directory at path that the component did not make is moved aside, so that the
// purge never deletes what someone else put there; an empty one is taken over. False when one
// is in the way and cannot be moved.
bool setAsideForeignSnapshot(services::PortableRuntime &runtime, const std::string &recordPath,
                             const std::string &path) {
    services::DirectoryHandle handle = runtime.openDirectory(path.c_str());
    if (handle == nullptr) {
        return true;  // missing, a link or not a directory: the purge leaves it alone
    }
    PurgeLevel level;
    const bool listed = enterLevel(runtime, handle, &level);
    const bool own = listed && madeHere(runtime, recordPath, handle, level.identity);
    runtime.closeDirectory(handle);
    if (!listed || own || !ownedByUser(level.identity) || level.entries.empty()) {
        return true;
    }
    for (int attempt = 0; attempt < kKeptNameAttempts; ++attempt) {
        const std::string kept = keptName(path, attempt);
        if (runtime.renameEntry(path.c_str(), kept.c_str()) == 0) {
            FC_LOG_WARN(
                "The snapshot directory %s was not made by this component; it is kept as %s and "
                "a new one is made.",
                path.c_str(), kept.c_str());
            return true;
        }
        if (!services::isNameTaken(runtime.lastError())) {
            break;
        }
    }
    FC_LOG_ERROR(
        "The snapshot directory %s was not made by this component and cannot be moved aside, "
        "error code : %d.",
        path.c_str(), runtime.lastError());
    return false;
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
    const std::string recordPath = dataDirectory + kSnapshotRecordName;
    services::PortableRuntime &runtime = services::portableRuntime();
    if (!setAsideForeignSnapshot(runtime, recordPath, snapshotDirectory)) {
        return std::string();
    }
    deleteDirectory(snapshotDirectory);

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
    recordSnapshotDirectory(dataDirectory);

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

void USBOperator::recordSnapshotDirectory(const std::string &dataDirectory) {
    recordSnapshot(services::portableRuntime(), dataDirectory + kSnapshotRecordName,
                   dataDirectory + "snapshot");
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
