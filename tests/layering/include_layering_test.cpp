#include "tests/layering/include_layering.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cod::layering {
namespace {

TEST(IncludeLayering, HoldsForTheSources) {
  const std::vector<Include> includes = includes_in(COD_SOURCE_DIR);
  // The walk found the sources: a test that read nothing would pass.
  ASSERT_TRUE(std::ranges::any_of(includes, [](const Include& i) {
    return i.file == "core/decode_cipher_file.cpp" && i.target == "core/decode_cipher_file.h";
  }));
  for (const std::string& fault : layering_faults(includes)) ADD_FAILURE() << fault;
}

TEST(IncludeLayering, NamesEachKindOfFault) {
  struct Case {
    const char* what;
    std::vector<Include> includes;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {"back up",
       {{"core/a.cpp", "decoder/b.h"}},
       {"core/a.cpp includes decoder/b.h: core/ may not use decoder/"}},
      {"sideways between front doors",
       {{"web/src/a.cpp", "frontend/logic/b.h"}},
       {"web/src/a.cpp includes frontend/logic/b.h: web/ may not use frontend/"}},
      {"the stub into the core",
       {{"stub/a.h", "core/b.h"}},
       {"stub/a.h includes core/b.h: stub/ may not use core/"}},
      {"production into tests",
       {{"core/a.cpp", "core/tests/b.h"}},
       {"core/a.cpp includes core/tests/b.h: production code uses test code"}},
      {"a circle of two folders",
       {{"core/a.cpp", "core/kernel/b.h"}, {"core/kernel/b.cpp", "core/a.h"}},
       {"core/a.cpp includes core/kernel/b.h: a circle of folders: core/ core/kernel/",
        "core/kernel/b.cpp includes core/a.h: a circle of folders: core/ core/kernel/"}},
      {"a circle of three, one of them tests",
       {{"core/tests/a.cpp", "tests/tools/b.h"},
        {"tests/tools/b.cpp", "tests/harness/c.h"},
        {"tests/harness/c.cpp", "core/tests/a.h"}},
       {"core/tests/a.cpp includes tests/tools/b.h: a circle of folders: core/tests/ "
        "tests/harness/ tests/tools/",
        "tests/tools/b.cpp includes tests/harness/c.h: a circle of folders: core/tests/ "
        "tests/harness/ tests/tools/",
        "tests/harness/c.cpp includes core/tests/a.h: a circle of folders: core/tests/ "
        "tests/harness/ tests/tools/"}},
      {"down, and tests using anything",
       {{"frontend/win32/a.cpp", "frontend/logic/b.h"},
        {"frontend/logic/b.cpp", "core/c.h"},
        {"core/c.cpp", "format/d.h"},
        {"frontend/tests/e.cpp", "core/tests/f.h"},
        {"bench/g.cpp", "decoder/h.h"}},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(layering_faults(c.includes), c.faults) << c.what;
}

}  // namespace
}  // namespace cod::layering
