# Shared set-up of scripts/run and scripts/test: Debian packages, configure, build.
# Usage: . scripts/setup.sh; tracvox_install_packages <package>...; tracvox_build <build-dir> [cmake option]...

TRACVOX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TRACVOX_BUILD_PACKAGES="g++ cmake pkg-config libsdl2-dev libsndfile1-dev libsoxr-dev libopenmpt-dev"

tracvox_missing_packages() {
    local missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    echo "$missing"
}

tracvox_install_packages() {
    local missing
    missing="$(tracvox_missing_packages "$@")"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing:$missing" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 || true
        apt-get install -y -qq $missing >&2 || { echo "apt-get install failed" >&2; exit 1; }
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install$missing" >&2
        exit 1
    fi
}

# Configures and builds quietly; the compiler's output is shown only when the build fails.
tracvox_build() {
    local build_dir="$1"
    shift
    mkdir -p "$build_dir"
    local log="$build_dir/build.log"
    if ! { cmake -S "$TRACVOX_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" &&
           cmake --build "$build_dir" -j "$(nproc)"; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "Build failed (log: $log)" >&2
        exit 1
    fi
}
