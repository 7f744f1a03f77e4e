/*
 * Validates the start of an MZ program as a cipher file, then streams the payload behind it. The
 * constructor notes the size and stamp, reads the first kLayoutWindow bytes at most, and has
 * check_layout find the payload offset in them. read_payload hands out what that buffer holds of
 * the payload before it reads on, so the file is read once, front to back, without seeking. The
 * size and stamp from the open are compared again at the end.
 */
#include "core/cipher_file_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "core/translation.h"
#include "format/data_block.h"
#include "format/mz_header.h"

namespace cod {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the data block's payload offset is read as a little-endian struct field");

constexpr char kExtension[] = ".kvn";  // with its NUL: the 5 bytes at 0x0C

// Low byte first: 0x34, 0x12 gives 0x1234. The caller must have checked that offset + 1 is inside
// the span.
uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
  return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

[[noreturn]] void fail(const std::string& what) {
  throw FormatError(what);
}

}  // namespace

CipherLayout check_layout(std::span<const uint8_t> start, uint64_t file_size) {
  // Tested before the length, so that a short file of another kind is not reported as truncated;
  // with fewer than two bytes it is.
  if (start.size() >= 2 && (start[0] != kMzSignature[0] || start[1] != kMzSignature[1])) {
    fail(tr("not a cipher file: no MZ signature"));
  }
  if (start.size() < kMzFixedHeaderSize) fail(tr("truncated inside the MZ header"));

  const uint16_t last_page = word_at(start, kMzLastPageBytes);
  const uint16_t pages = word_at(start, kMzPageCount);
  const uint32_t image_start = uint32_t(word_at(start, kMzHeaderParagraphs)) * kMzParagraphSize;
  if (pages == 0 || last_page >= kMzPageSize) {
    fail(tr("not a cipher file: the MZ header gives no image length"));
  }
  const uint32_t image_end = mz_program_end(pages, last_page);
  if (image_start < kMzFixedHeaderSize) fail(tr("not a cipher file: the MZ header is too small"));
  if (image_end > kLayoutWindow) fail(tr("not a cipher file: the program ends beyond 64 KiB"));
  const uint32_t block_end = image_start + kCodeOffset;
  if (block_end > image_end) fail(tr("not a cipher file: the program is too small for a stub"));
  // Both bounds matter: the fields below are read from `start`, while file_size is only a number
  // passed in. Once this holds, subspan and the reads up to kCodeOffset stay inside the buffer.
  if (std::min<uint64_t>(file_size, start.size()) < block_end) {
    fail(tr("truncated inside the stub data block"));
  }

  const std::span<const uint8_t> image = start.subspan(image_start);
  if (image[0] != kJumpOpcode || image[1] != kJumpDistance) {
    fail(tr("not a cipher file: no jump over a stub data block at the program's start"));
  }
  StubDataBlock block;
  // Copied out, since the bytes in the buffer need not be aligned for the struct.
  std::memcpy(&block, &image[kDataBlockOffset], sizeof block);
  if (std::memcmp(block.extension, kExtension, sizeof block.extension) != 0 ||
      block.terminator != 0) {
    fail(tr("not a cipher file: the stub data block holds no \".kvn\" name"));
  }
  if (block.payload_offset < block_end) {
    fail(fill(tr("not a cipher file: the payload offset %1 lies inside the stub"),
              {std::to_string(block.payload_offset)}));
  }
  if (file_size < image_end) {
    fail(fill(tr("truncated inside the stub: %1 bytes, the program ends at %2"),
              {std::to_string(file_size), std::to_string(image_end)}));
  }
  // An offset equal to the file size passes and means an empty payload. This check also keeps the
  // constructor's payload size subtraction from wrapping below zero.
  if (file_size < block.payload_offset) {
    fail(fill(tr("truncated: the payload offset %1 lies beyond the end of the file (%2 bytes)"),
              {std::to_string(block.payload_offset), std::to_string(file_size)}));
  }

  CipherLayout layout{.image_start = image_start,
                      .image_end = image_end,
                      .payload_offset = block.payload_offset,
                      .scrambled_name = {}};
  // Still scrambled here: stored_data_file_name unscrambles it with the key.
  std::memcpy(layout.scrambled_name.data(), block.name, kNameFieldSize);
  return layout;
}

CipherFileReader::CipherFileReader(std::unique_ptr<InputFile> file, std::string path)
    : file_(std::move(file)),
      path_(std::move(path)),
      size_at_open_(file_->size()),
      stamp_at_open_(file_->stamp()) {
  const size_t wanted = size_t(std::min<uint64_t>(size_at_open_, kLayoutWindow));
  start_.resize(wanted);
  const size_t got = file_->read(start_);
  // The size was taken just before, so a short read means that the file has shrunk.
  if (got < wanted) changed(file_->size());
  layout_ = check_layout(start_, size_at_open_);
  // The offset has 16 bits and is at most the file size, so it never passes the end of start_.
  // With offset 600 in a file of 100000 bytes, start_ holds 65536 bytes, 64936 of them payload;
  // the other 34464 of the 99400 come from the file.
  start_pos_ = layout_.payload_offset;
  payload_size_ = size_at_open_ - layout_.payload_offset;
}

void CipherFileReader::changed(uint64_t now) {
  throw InputChangedError(
      fill(tr("%1 changed while it was read: %2 bytes when opened, %3 bytes now"),
           {path_, std::to_string(size_at_open_), std::to_string(now)}));
}

// Call it with a non-empty span until it returns 0: the checks for growth and rewriting run only
// in the call that finds nothing left.
size_t CipherFileReader::read_payload(std::span<uint8_t> into) {
  const uint64_t left = payload_size_ - payload_read_;
  if (left == 0) {
    // Bytes written behind the end since the open would be lost silently.
    if (const uint64_t now = file_->size(); now != size_at_open_) changed(now);
    // Rewritten in place: the same size, but other times.
    if (stamp_at_open_ && file_->stamp() != stamp_at_open_) {
      throw InputChangedError(fill(tr("%1 changed while it was read: it was written to (its "
                                      "modification or change time moved)"),
                                   {path_}));
    }
    return 0;
  }
  // Limited to the size seen at open, so bytes appended later are not handed out as payload.
  into = into.first(size_t(std::min<uint64_t>(into.size(), left)));
  size_t got = 0;
  if (start_pos_ < start_.size()) {
    got = std::min(into.size(), start_.size() - start_pos_);
    std::copy_n(start_.begin() + ptrdiff_t(start_pos_), got, into.begin());
    start_pos_ += got;
  }
  // A read may give less than asked, so this repeats until the span is full. A read of 0 bytes
  // here comes before the expected end, so the file was cut short.
  while (got < into.size()) {
    const size_t n = file_->read(into.subspan(got));
    if (n == 0) changed(file_->size());
    got += n;
  }
  payload_read_ += got;
  return got;
}

}  // namespace cod
