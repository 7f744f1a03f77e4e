#include "tests/layering/include_layering.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace cod::layering {
namespace {

namespace fs = std::filesystem;

// The folders that hold sources, and what the production code in each may
// include besides itself.
const std::map<std::string, std::set<std::string>> kMayUse = {
    {"format", {}},
    {"core", {"format"}},
    {"stub", {"format"}},
    {"decoder", {"format", "core"}},
    {"frontend", {"format", "core"}},
    {"web", {"format", "core"}},
    {"tests", {}},
    {"bench", {}},
};

std::string top_folder(const std::string& path) {
  return path.substr(0, path.find('/'));
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Test code: the suite's harnesses and tools, every folder's tests/, and the
// benchmarks. It may use anything; nothing else may use it.
bool is_test_code(const std::string& path) {
  const std::string top = top_folder(path);
  return top == "tests" || top == "bench" || path.find("/tests/") != std::string::npos;
}

bool is_source(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".cpp", ".S", ".inc"};
  return kExtensions.contains(path.extension().string());
}

// The folders of one circle: each reaches every other through includes.
using Circle = std::set<std::string>;

// The folder graph's circles (its strongly connected parts of more than one
// folder), by Tarjan's walk.
std::vector<Circle> circles_of(const std::map<std::string, std::set<std::string>>& edges) {
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<Circle> circles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& folder) {
    index[folder] = low[folder] = next++;
    stack.push_back(folder);
    on_stack.insert(folder);
    if (const auto out = edges.find(folder); out != edges.end()) {
      for (const std::string& used : out->second) {
        if (!index.contains(used)) {
          visit(used);
          low[folder] = std::min(low[folder], low[used]);
        } else if (on_stack.contains(used)) {
          low[folder] = std::min(low[folder], index[used]);
        }
      }
    }
    if (low[folder] != index[folder]) return;
    Circle circle;
    std::string member;
    do {
      member = stack.back();
      stack.pop_back();
      on_stack.erase(member);
      circle.insert(member);
    } while (member != folder);
    if (circle.size() > 1) circles.push_back(circle);
  };
  for (const auto& [folder, used] : edges) {
    if (!index.contains(folder)) visit(folder);
  }
  return circles;
}

}  // namespace

std::vector<Include> includes_in(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> includes;
  for (const auto& [top, used] : kMayUse) {
    if (!fs::is_directory(root / top)) continue;
    for (auto walk = fs::recursive_directory_iterator(root / top); walk != decltype(walk)();
         ++walk) {
      if (walk->is_directory() && walk->path().filename() == "node_modules") {
        walk.disable_recursion_pending();
        continue;
      }
      if (!walk->is_regular_file() || !is_source(walk->path())) continue;
      const std::string file = fs::relative(walk->path(), root).generic_string();
      std::ifstream in(walk->path());
      std::smatch match;
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string target = match[1];
        if (fs::is_regular_file(root / target)) includes.push_back({file, target});
      }
    }
  }
  std::ranges::sort(includes, {}, [](const Include& i) { return std::tie(i.file, i.target); });
  return includes;
}

std::vector<std::string> layering_faults(const std::vector<Include>& includes) {
  std::vector<std::string> faults;
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& include : includes) {
    const std::string named = include.file + " includes " + include.target;
    const std::string from = folder_of(include.file), to = folder_of(include.target);
    if (from != to) edges[from].insert(to);
    if (is_test_code(include.file)) continue;
    const std::string top = top_folder(include.file), used = top_folder(include.target);
    if (is_test_code(include.target)) {
      faults.push_back(named + ": production code uses test code");
    } else if (const auto may = kMayUse.find(top);
               used != top && (may == kMayUse.end() || !may->second.contains(used))) {
      faults.push_back(named + ": " + top + "/ may not use " + used + "/");
    }
  }
  for (const Circle& circle : circles_of(edges)) {
    std::string folders;
    for (const std::string& folder : circle) folders += " " + folder + "/";
    for (const Include& include : includes) {
      const std::string from = folder_of(include.file), to = folder_of(include.target);
      if (from != to && circle.contains(from) && circle.contains(to)) {
        faults.push_back(include.file + " includes " + include.target +
                         ": a circle of folders:" + folders);
      }
    }
  }
  return faults;
}

}  // namespace cod::layering
