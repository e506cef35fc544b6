#!/usr/bin/env bash
# Renders the example site into OUT (default: public/ beside this script): one page per file of
# pages/, with the layout and partials of templates/, the data of data.json and the settings of
# config.toml.
#
#   examples/render/build.sh [OUT]     (FOLIO_RENDER: the renderer; default build/bin/folio-render)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
render=${FOLIO_RENDER:-$here/../../build/bin/folio-render}
out=${1:-$here/public}
mkdir -p "$out"
for page in "$here"/pages/*.html; do
  name=$(basename "$page")
  "$render" --data "$here/data.json" --config "$here/config.toml" --dir "$here/templates" \
    "$page" > "$out/$name"
  echo "wrote $out/$name"
done
