#!/usr/bin/env bash
# Renders the example site with its build script and compares every page with expected/.
#   check_site.sh SITE_DIR FOLIO_RENDER OUT_DIR
set -euo pipefail
site=$1
out=$3
rm -rf "$out"
FOLIO_RENDER=$2 bash "$site/build.sh" "$out" >/dev/null
diff -ru "$site/expected" "$out"
echo "example site: $(ls "$out" | wc -l) pages as expected"
