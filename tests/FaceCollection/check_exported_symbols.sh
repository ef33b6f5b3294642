#!/usr/bin/env bash
# The library exports the eight functions of namespace FaceCollection and nothing else.
set -euo pipefail
library=$1
expected=$(cat <<'LIST'
FaceCollection::FCCapturePicture()
FaceCollection::FCGetCurrTimeDev(std::vector<FaceCollection::USBDeviceInfo, std::allocator<FaceCollection::USBDeviceInfo> >&)
FaceCollection::FCGetLastError()
FaceCollection::FCInitFaceCollection(FaceCollection::struFaceCollectionMachineInfo, int (*)(char const*, int, void*), int (*)(FaceCollection::EventType, void*), void*, void*)
FaceCollection::FCIsCollectingFaceData()
FaceCollection::FCStartCollectionFaceData(char const*, char const*)
FaceCollection::FCStopCollectionFaceData()
FaceCollection::FCUninitFaceCollection()
LIST
)
actual=$(nm -D --defined-only "$library" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' | c++filt | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from the eight exports:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
echo "the eight exports, and nothing else"
