// make_icon: writes the front end's icons, drawn here as 16 x 16 pixel art in
// the 16 standard colours: kvnopen.ico (32 x 32 and 16 x 16, the program
// file's icon) and img_icon.ico (16 x 16, the picture the window shows).
//   make_icon OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A padlock: grey shackle, yellow body with olive shade, black keyhole.
// '.' is transparent; a hex digit is an index into the palette below.
constexpr const char* kPicture[16] = {
    "................", ".....000000.....", "....08777780....", "...0870000780...",
    "...080....080...", "...080....080...", "...080....080...", ".00000000000000.",
    ".0FBBBBBBBBBBB0.", ".0BBBBB00BBBB30.", ".0BBBB0000BBB30.", ".0BBBBB00BBBB30.",
    ".0BBBBB00BBBB30.", ".03333333333330.", ".00000000000000.", "................",
};

// The 16 standard colours, as BITMAPINFO's RGBQUAD wants them: blue, green, red, 0.
constexpr uint8_t kPalette[16][4] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint16_t v) {
  // Byte by byte: GCC 12 at -O3 takes an insert of both for a write past
  // the end (-Wstringop-overflow, a false alarm).
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
  Put16(out, uint16_t(v));
  Put16(out, uint16_t(v >> 16));
}

// Palette index of the picture at (x, y) of a `size`-pixel image, or -1
// where it is transparent. Larger sizes repeat each pixel.
int PixelAt(int x, int y, int size) {
  const char c = kPicture[y * 16 / size][x * 16 / size];
  if (c == '.') return -1;
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

// One icon image: BITMAPINFOHEADER (height doubled for the mask), palette,
// 4-bit colour rows and 1-bit mask rows, both bottom-up, padded to 4 bytes.
Bytes IconImage(int size) {
  const int colour_row = (size / 2 + 3) / 4 * 4;
  const int mask_row = (size / 8 + 3) / 4 * 4;
  Bytes out;
  Put32(out, 40);
  Put32(out, size);
  Put32(out, size * 2);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, (colour_row + mask_row) * size);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (const auto& colour : kPalette) out.insert(out.end(), colour, colour + 4);
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(colour_row, 0);
    for (int x = 0; x < size; ++x) {
      const int index = PixelAt(x, y, size);
      if (index > 0) row[x / 2] |= uint8_t(x % 2 ? index : index << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(mask_row, 0);
    for (int x = 0; x < size; ++x) {
      if (PixelAt(x, y, size) < 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// An .ico file: the directory, one entry per size, then the images.
Bytes IconFile(const std::vector<int>& sizes) {
  std::vector<Bytes> images;
  for (const int size : sizes) images.push_back(IconImage(size));
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, uint16_t(sizes.size()));
  uint32_t offset = 6 + 16 * uint32_t(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    out.insert(out.end(), {uint8_t(sizes[i]), uint8_t(sizes[i]), 16, 0});
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, uint32_t(images[i].size()));
    Put32(out, offset);
    offset += uint32_t(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_icon OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  if (!Write(folder + "/kvnopen.ico", IconFile({32, 16})) ||
      !Write(folder + "/img_icon.ico", IconFile({16}))) {
    std::fputs("make_icon: cannot write the icons\n", stderr);
    return 1;
  }
  return 0;
}
