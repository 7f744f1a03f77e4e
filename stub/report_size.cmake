# States the stub's size at build time against the budget it is held to: its
# image must fit in the 599 bytes of the stub image in the cipher files in
# use, so that a cipher file made with it is no longer than theirs. A stub
# that outgrows it fails the build.
set(budget 599)
file(SIZE ${STUB} file_size)
math(EXPR image_size "${file_size} - 32")  # the 32-byte MZ header
if(image_size GREATER budget)
  file(REMOVE ${STUB})  # so that the next build does not take it as done
  message(FATAL_ERROR "codstub.exe: the image is ${image_size} bytes, above its budget of "
                      "${budget} (the stub image of the cipher files in use)")
endif()
message(STATUS "codstub.exe: ${file_size} bytes, image ${image_size} of its ${budget}-byte budget "
               "(the stub image of the cipher files in use)")
