#!/usr/bin/env bash
# FaceCollection.dll exports the eight functions of namespace FaceCollection and nothing else:
# read from the DLL's export table (objdump -p), names demangled.
set -euo pipefail
objdump=$1
library=$2
expected=$(cat <<'LIST'
FaceCollection::FCCapturePicture()
FaceCollection::FCGetCurrTimeDev(std::vector<FaceCollection::USBDeviceInfo, std::allocator<FaceCollection::USBDeviceInfo> >&)
FaceCollection::FCGetLastError()
FaceCollection::FCInitFaceCollection(FaceCollection::struFaceCollectionMachineInfo, int (*)(char const*, int, void*), int (*)(FaceCollection::EventType, void*), void*, HWND__*)
FaceCollection::FCIsCollectingFaceData()
FaceCollection::FCStartCollectionFaceData(char const*, char const*)
FaceCollection::FCStopCollectionFaceData()
FaceCollection::FCUninitFaceCollection()
LIST
)
actual=$("$objdump" -p "$library" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | c++filt | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ from the eight exports:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
echo "the eight exports, and nothing else"
