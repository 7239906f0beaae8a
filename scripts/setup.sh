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

# Configures and builds quietly: the whole log when the build fails, and
# the compiler's own output (without the progress lines) when it warned.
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
    if grep -q "warning:" "$log"; then
        grep -v -e '^\[ *[0-9]*%\]' -e '^-- ' "$log" >&2
        echo "The build warned (log: $log)" >&2
    fi
}

# Prints how far a script has come, with the seconds since it started.
tracvox_phase() {
    echo "== $* (${SECONDS}s)" >&2
}

# The AddressSanitizer and UndefinedBehaviorSanitizer build, with clang, of
# the tests and the fuzz targets at once (scripts/test, scripts/fuzz).
tracvox_build_address() {
    CC=clang CXX=clang++ tracvox_build "$TRACVOX_ROOT/build/sanitize-address" -DCMAKE_CXX_COMPILER=clang++ \
        -DTRACVOX_SANITIZE=address -DTRACVOX_FUZZ=ON -DTRACVOX_WERROR=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link"
}

# Runs ctest in a build directory with slots terminal tests at a time (the
# tests' RESOURCE_GROUPS), and as many tests in all; further arguments go
# to ctest. The terminal tests mostly wait on the terminal, so a machine
# runs several per core.
tracvox_ctest() {
    local build_dir="$1" slots="$2"
    shift 2
    local slots_file
    slots_file="$(cd "$build_dir" && pwd)/terminal-slots.json"
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"terminals": [{"id": "pool", "slots": %d}]}]}\n' \
        "$slots" >"$slots_file"
    (cd "$build_dir" && ctest --output-on-failure --no-tests=error -j "$slots" --resource-spec-file "$slots_file" "$@")
}
