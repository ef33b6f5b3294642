#!/usr/bin/env bash
# The main job: install what building the library and the tools needs, build only those, and
# collect pictures from the virtual camera with fc-collect. The pictures land in ./pictures (or
# --out DIR); the last line names the last saved JPEG. Arguments go to fc-collect capture.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
fc_install_packages "${fc_build_packages[@]}"
fc_build "$FC_BUILD_DIR" -DBUILD_TESTING=OFF -- FaceCollection usbcamsdk fc-collect usbcam-sim
# The library's own files (its log, the snapshot folder, the camera SDK's log) stay in the build
# tree unless FC_DATA_DIR names another place, so that a trial run leaves nothing in $HOME.
export FC_DATA_DIR=${FC_DATA_DIR:-$(cd "$FC_BUILD_DIR" && pwd)/run-data/}
exec "$FC_BUILD_DIR/tools/fc-collect/fc-collect" capture --count 3 "$@"
