#!/usr/bin/env bash
# The main job: set up, build, and collect pictures from the virtual camera with fc-collect.
# The pictures land in ./pictures (or --out DIR); the last line names the last saved JPEG.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$FC_BUILD_DIR/tools/fc-collect/fc-collect" capture --count 3 "$@"
