# Shared by ./play, ./test and ./bench: makes sure the Debian packages a command
# needs are installed, installing them when run as root.
# Usage: need_packages pkg...
need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing missing packages: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "Could not install: ${missing[*]}" >&2
            return 1
        }
        return 0
    fi
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
}

BUILD_PACKAGES=(cmake ninja-build g++ libncurses-dev)
TEST_PACKAGES=(libgtest-dev tmux)
SANITIZER_PACKAGES=(clang libclang-rt-dev)
BENCH_PACKAGES=(libbenchmark-dev)

# configure_build DIR TARGET [cmake args...]: configures DIR (again, when asked for
# other options) and builds TARGET ("all" for everything).
configure_build() {
    local dir=$1 target=$2
    shift 2
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
        cat "$dir.configure.log" >&2
        return 1
    }
    ninja -C "$dir" ${NINJA_FLAGS:-} "$target" >"$dir.log" 2>&1 || {
        tail -n 60 "$dir.log" >&2
        echo "(full build log: $dir.log)" >&2
        return 1
    }
}
