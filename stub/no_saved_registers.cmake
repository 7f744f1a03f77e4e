# stub_main never returns, so the registers of its caller need no saving:
# the pushes that every ordinary calling convention puts at its entry are
# wasted bytes. Clang has no attribute for a function without callee-saved
# registers, but LLVM's GHC calling convention is one (and stub_main takes no
# arguments, so nothing else about it matters); this sets it on stub_main in
# the IR between the front end and the optimizer.
file(READ ${IN} ir)
string(REPLACE "define dso_local void @stub_main()" "define dso_local ghccc void @stub_main()"
       patched "${ir}")
if(patched STREQUAL ir)
  message(FATAL_ERROR "no definition of stub_main in ${IN}")
endif()
file(WRITE ${OUT} "${patched}")
