# Prints the stub's size at build time and fails a stub that outgrows the
# 599-byte image of the cipher files in use.
file(SIZE ${STUB} file_size)
math(EXPR image_size "${file_size} - 32")
if(image_size GREATER 480)
  set(goal "above the one-page goal of 480")
else()
  set(goal "header and image in one 512-byte page")
endif()
message(STATUS "codstub.exe: ${file_size} bytes, image ${image_size} bytes (${goal})")
if(image_size GREATER 599)
  file(REMOVE ${STUB})  # so that the next build does not take it as done
  message(FATAL_ERROR "the stub image is larger than the 599 bytes of the stub in use")
endif()
