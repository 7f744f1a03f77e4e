// The folder that -o names: made when missing, with the folders above it,
// as archive tools make the folder they extract into.
#pragma once

#include <string>

#include "core/disk.h"

namespace cod::decoder {

// A name that ends in ".kvn" (any case) is a data file's name: given to -o
// and not yet there, it is a slip for --output, not a folder to make.
bool looks_like_a_data_file(const std::string& folder);

// Makes `folder` and every missing folder above it, outermost first. Throws
// DiskError, naming the folder that could not be made.
void make_folders(Disk& disk, const std::string& folder);

}  // namespace cod::decoder
