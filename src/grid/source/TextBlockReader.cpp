// Header lines and bulk reads of text grid files.
#include "grid/source/TextBlockReader.h"

#include <algorithm>
#include <cstring>

namespace crustdens {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

TextBlockReader::TextBlockReader() : buffer_(kLineBufferBytes) {}

TextBlockReader::TextBlockReader(GridFile& file) : file_(&file), buffer_(kLineBufferBytes) {
  file_->Rewind();
}

TextBlockReader::~TextBlockReader() = default;

bool TextBlockReader::Open(const std::string& path) {
  owned_ = std::make_unique<GridFile>();
  if (owned_->Open(path) != GridFile::OpenResult::Opened) return false;
  file_ = owned_.get();
  return true;
}

std::size_t TextBlockReader::ReadFile(char* into, std::size_t bytes) {
  if (exhausted_ || !file_) return 0;
  const std::size_t got = file_->ReadNext(into, bytes);
  // The end of the file or a read error: either way no more text follows, and the node loop
  // reports the grid as ending early.
  if (got < bytes) exhausted_ = true;
  return got;
}

// Refills the buffer until it holds a whole line, reaches the limit or the file ends. The view
// points into buffer_, and a later refill overwrites it.
std::optional<std::string_view> TextBlockReader::PeekLine(std::size_t maxBytes) {
  maxBytes = std::min(maxBytes, buffer_.size());
  peekedLength_ = 0;
  for (;;) {
    // The mark is looked for once, when three bytes or the end of the file are in; the same bytes
    // further on stay as text.
    if (!started_ && (end_ - begin_ >= kByteOrderMark.size() || exhausted_)) {
      started_ = true;
      if (std::string_view(buffer_.data() + begin_, end_ - begin_).starts_with(kByteOrderMark)) {
        begin_ += kByteOrderMark.size();
      }
    }
    const std::string_view pending(buffer_.data() + begin_, end_ - begin_);
    const std::size_t newline = started_ ? pending.find('\n') : std::string_view::npos;
    if (newline != std::string_view::npos) {
      // The limit counts the line end: with maxBytes 4096 a newline at index 4095 passes and one
      // at 4096 does not.
      if (newline + 1 > maxBytes) return std::nullopt;
      peekedLength_ = newline + 1;
      return pending.substr(0, peekedLength_);
    }
    // This also leaves room for the refill below; a full buffer would ask for 0 bytes and loop
    // forever.
    if (started_ && pending.size() >= maxBytes) return std::nullopt;
    if (exhausted_ && started_) {
      if (pending.empty()) return std::nullopt;
      peekedLength_ = pending.size();  // a last line without line end
      return pending;
    }
    std::memmove(buffer_.data(), buffer_.data() + begin_, pending.size());
    begin_ = 0;
    end_ = pending.size();
    end_ += ReadFile(buffer_.data() + end_, buffer_.size() - end_);
  }
}

void TextBlockReader::ConsumeLine() {
  begin_ += peekedLength_;
  peekedLength_ = 0;
  ++linesConsumed_;
}

std::size_t TextBlockReader::Read(char* into, std::size_t bytes) {
  const std::size_t buffered = std::min(bytes, end_ - begin_);
  std::memcpy(into, buffer_.data() + begin_, buffered);
  begin_ += buffered;
  // Forgets the peeked line, whose bytes may have been handed out, so that ConsumeLine cannot move
  // begin_ past end_.
  peekedLength_ = 0;
  return buffered + ReadFile(into + buffered, bytes - buffered);
}

std::optional<std::uint64_t> TextBlockReader::UnreadBytes() const {
  if (!file_ || !file_->Size()) return std::nullopt;
  const std::uint64_t size = *file_->Size();
  const std::uint64_t read = file_->Position();
  // The file position runs ahead of the caller by what is still buffered: with 100 of 300 bytes
  // read and 40 of them buffered, 200 + 40 = 240 are unread.
  return (size > read ? size - read : 0) + (end_ - begin_);
}

}  // namespace crustdens
