# cmake -DMO=file.mo -DCPP=out.cpp -DSYMBOL=name -P embed_catalogue.cmake
# Writes a C++ source whose function cod::SYMBOL() gives the bytes
# of the compiled catalogue.
file(READ ${MO} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
get_filename_component(name ${MO} NAME)
file(WRITE ${CPP}.new
"// Made by po/embed_catalogue.cmake from ${name}: do not edit.
#include \"core/mo_catalogue.h\"

namespace cod {
namespace {

const uint8_t kBytes[] = {
${bytes}};

}  // namespace

std::span<const uint8_t> ${SYMBOL}() {
  return kBytes;
}

}  // namespace cod
")
file(RENAME ${CPP}.new ${CPP})
