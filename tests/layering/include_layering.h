// The layering of the sources, read from their includes: bottom to top,
// format/, core/, then the front doors (stub/, decoder/, frontend/, web/),
// each of which uses only what lies below it and never another front door;
// the stub, a DOS program, only format/. No production file includes test
// code, and no two folders include each other, directly or round a circle.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cod::layering {

// One `#include "target"` in `file`; both are paths in the repository.
struct Include {
  std::string file;
  std::string target;
};

// Every include of the repository at `root` that names one of its files
// (generated headers, which live in the build, are left out).
std::vector<Include> includes_in(const std::filesystem::path& root);

// One line for each include that breaks the layering, naming it and why;
// empty when there is none.
std::vector<std::string> layering_faults(const std::vector<Include>& includes);

}  // namespace cod::layering
