// SPDX-License-Identifier: MIT
// gzip (RFC 1952) through zlib, where the build has it: a lab's reports kept
// compressed, and compressed reports read back as a stream, a piece at a
// time, never further than they are asked for and never past a bound.
#ifndef PRIORITY_TRACE_IO_GZIP_H
#define PRIORITY_TRACE_IO_GZIP_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Whether this build has zlib. Without it nothing is compressed or
// decompressed: GzipFile and GzipReader refuse, saying so.
bool GzipBuilt();

// What a build without zlib says of a compressed file it was given.
inline constexpr char kNoGzipInBuild[] =
    "this build cannot read or write compressed files (gzip): it was built "
    "without zlib";

// Whether bytes begin as every gzip member does (1f 8b); fewer than two
// bytes never do.
bool StartsAsGzip(std::string_view bytes);

// Where compressed bytes come from: at most size bytes put at data, their
// count, 0 at the end, below 0 where reading failed (the source keeps the
// cause).
using ByteSource = std::function<long(char* data, std::size_t size)>;

// Decompresses a gzip stream of one member or more, one after another (as
// gzip -d reads files put end to end), as its reader asks for the bytes.
// Refused, with what was wrong in fault(): a stream that is damaged (zlib's
// check of the data, its length and its checksum), cut short, followed by
// bytes that are no member, that gives more than `most` bytes or reads more
// than `mostCompressed`.
class GzipReader {
 public:
  // head: bytes already read from the source's start (its first, for
  // StartsAsGzip), to be taken before the source's.
  GzipReader(ByteSource source, std::string_view head, std::size_t most,
             std::size_t mostCompressed);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // At most size decompressed bytes put at data, and their count; 0 at the
  // stream's end, once every member's checksum was checked; -1 where the
  // stream was refused (fault() says why) or the source failed (fault()
  // empty). Throws std::bad_alloc where zlib found no memory.
  long Read(char* data, std::size_t size);

  const std::string& fault() const { return fault_; }

 private:
  struct State;
  long Refuse(std::string why);
  bool FillInput();

  ByteSource source_;
  std::unique_ptr<State> state_;
  std::string fault_;
  std::size_t most_;
  std::size_t mostCompressed_;
  std::size_t given_ = 0;  // decompressed bytes given
  std::size_t taken_ = 0;  // compressed bytes read
  bool sourceEnded_ = false;
  bool memberEnded_ = false;
  bool done_ = false;
  bool failed_ = false;
};

// Compresses what `from` holds, from its start to its end, at `to`'s
// offset, as gzip -6 would (no name, no time in the header); false with why
// in error (a write's or read's errno told as strerror). Only complete
// output is any use: a caller drops what a failure leaves.
bool GzipFile(int from, int to, std::string& error);

#endif
