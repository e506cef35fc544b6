#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it from outside, as a user would: the
# installed layout holds no internal headers, no header includes another library's headers, and
# every header compiles on its own (and a record member that can never be a value does not); a
# CMake project finds the package and links folio::folio; the same program builds with
# pkg-config alone, and so does the example of the README; the installed folio-render reports the
# version of the headers.
#
#   run.sh BUILD_DIR CXX [EXTRA_FLAGS]   (EXTRA_FLAGS: e.g. the sanitizer flags of the build)
set -euo pipefail
build=$(cd "$1" && pwd)
cxx=$2
flags=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "package test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Layout: headers under include/folio/, none internal.
[ -f "$prefix/include/folio/folio.h" ] || fail "include/folio/folio.h is not installed"
bad=$(find "$prefix/include" -path '*/detail/*' -o -name '*_internal.h' | sed "s|$prefix/||")
[ -z "$bad" ] || fail "internal headers installed: $bad"
bad=$(find "$prefix/include" -name '*.h' -exec awk \
  '!/^\/\//{ exit } /^\/\/ Internal|[ .]Internal[ .]/{ print FILENAME; exit }' {} \;)
[ -z "$bad" ] || fail "internal headers installed: $bad"
# Installed headers include folio's own headers and the standard library's, never the header of a
# library folio is built on (such as <cmark-gfm.h>): those are its implementation.
bad=$(cd "$prefix/include" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' folio \
  | grep -vE '#[[:space:]]*include[[:space:]]*("folio/[^"]+"|<folio/[^>]+>|<[a-z_0-9]+>)' || true)
[ -z "$bad" ] || fail "installed headers include other libraries' headers: $bad"
version=$(sed -n 's/^#define FOLIO_VERSION "\(.*\)"$/\1/p' "$prefix/include/folio/version.h")
[ -n "$version" ] || fail "no FOLIO_VERSION in folio/version.h"

# Each header alone, with DEBUG and ERROR defined as macros.
(cd "$prefix/include" && find folio -name '*.h' | sort) > "$work/headers"
while read -r h; do echo "#include \"$h\"" > "$work/$(echo "$h" | tr / _).cpp"; done < "$work/headers"
ls "$work"/*.cpp | xargs -P "$(nproc)" -I{} \
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DDEBUG -DERROR=1 -I"$prefix/include" {} \
  || fail "an installed header does not compile on its own"

# A record member of a library type that can never be a value is refused when it is compiled, with
# a message that says what to use instead.
cat > "$work/string_view_member.cpp" <<'CPP'
#include <folio/folio.h>
#include <string_view>
struct Page { std::string_view Title; };
int main() { folio::value::Record<Page>("main.Page").field("Title", &Page::Title).build(); }
CPP
if "$cxx" -std=c++20 -fsyntax-only -I"$prefix/include" "$work/string_view_member.cpp" \
    >"$work/sv.log" 2>&1; then
  fail "a std::string_view record member compiled"
fi
grep -q "has no conversion to a dynamic value" "$work/sv.log" \
  || { cat "$work/sv.log"; fail "a std::string_view record member failed without the explanation"; }

expected="$(printf '%s\n' '<li>&lt;Second&gt;</li><li>First &amp; best</li>' "folio $version")"

# CMake: find_package(folio) and folio::folio, without setting a C++ standard.
cmake -S "$here/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configuring the CMake consumer failed"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 \
  || { cat "$work/build.log"; fail "building the CMake consumer failed"; }
got=$("$work/cmake-build/consumer") || fail "the CMake consumer failed"
[ "$got" = "$expected" ] || fail "CMake consumer printed '$got', expected '$expected'"

# pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
pcflags=$(pkg-config --cflags --libs folio) || fail "pkg-config does not know folio"
# A prefix off the loader's path needs its library folder recorded when the libraries are shared.
pcflags="$pcflags -Wl,-rpath,$(pkg-config --variable=libdir folio)"
# shellcheck disable=SC2086
"$cxx" -std=c++20 -DDEBUG -DERROR=1 $flags "$here/consumer/main.cpp" -o "$work/consumer-pc" $pcflags \
  || fail "building with pkg-config failed (flags: $pcflags)"
got=$("$work/consumer-pc") || fail "the pkg-config consumer failed"
[ "$got" = "$expected" ] || fail "pkg-config consumer printed '$got', expected '$expected'"

# The program of the README, as a reader would copy it.
sed -n '/^```cpp$/,/^```$/p' "$here/../../README.md" | sed '1d;$d' > "$work/readme.cpp"
[ -s "$work/readme.cpp" ] || fail "README.md has no C++ example"
# shellcheck disable=SC2086
"$cxx" -std=c++20 $flags "$work/readme.cpp" -o "$work/readme" $pcflags \
  || fail "the C++ example of README.md does not build"
got=$("$work/readme") || fail "the C++ example of README.md failed"
[ "$got" = '<li>First &amp; best</li><li>Second</li>' ] \
  || fail "the C++ example of README.md printed '$got'"

# The installed renderer.
got=$("$prefix/bin/folio-render" --version) || fail "folio-render --version failed"
[ "$got" = "folio-render $version" ] || fail "folio-render --version printed '$got'"

echo "package test: installed folio $version works from CMake and pkg-config"
