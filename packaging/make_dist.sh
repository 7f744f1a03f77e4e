#!/usr/bin/env bash
# Collects the release files of a build folder into DIST: the Debian packages
# (made here by CPack from the builds' install rules: this machine's
# architecture and each ARM one), the Windows zip and the page
# codweb-<version>.html with its service worker codweb-sw.js where the build
# made them, and SHA256SUMS over them.
#   make_dist.sh BUILD DIST
set -euo pipefail
build=$(realpath "$1")
dist=$(realpath -m "$2")
# deb_name, zip_file, web_file, web_sw_file, web_name and source_date_epoch, as the build
# was configured.
source "$build/packaging/release_files.sh"
export SOURCE_DATE_EPOCH=$source_date_epoch
# CPack gives the package's folders and members the modes that the umask
# leaves.
umask 022

# CPack's own folder is renewed each time: files left from an earlier
# package would go into this one.
cpack_dir=$build/packaging/cpack
rm -rf "$cpack_dir" "$dist"
mkdir -p "$dist"
# Its progress and notes (on both streams) go to a log, shown if it fails.
package() {  # CONFIG
  if ! (cd "$build" && cpack --config "$1" -B "$cpack_dir" >"$build/packaging/cpack.log" 2>&1); then
    cat "$build/packaging/cpack.log" >&2
    exit 1
  fi
}
package CPackConfig.cmake
cp "$cpack_dir/$deb_name" "$zip_file" "$dist/"
files=("$deb_name" "$(basename "$zip_file")")
# The package of each ARM build, from its own CPack configuration.
for i in "${!arm_configs[@]}"; do
  rm -rf "$cpack_dir"
  package "${arm_configs[$i]}"
  cp "$cpack_dir/${arm_debs[$i]}" "$dist/"
  files+=("${arm_debs[$i]}")
done
if [ -n "$web_file" ]; then
  cp "$web_file" "$dist/$web_name"
  cp "$web_sw_file" "$dist/codweb-sw.js"
  files+=("$web_name" codweb-sw.js)
fi
(cd "$dist" && sha256sum -- "${files[@]}" >SHA256SUMS)
