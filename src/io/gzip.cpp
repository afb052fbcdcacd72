// SPDX-License-Identifier: MIT
#include "io/gzip.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "io/write_all.h"

#if PRIORITY_TRACE_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

bool StartsAsGzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

#if PRIORITY_TRACE_ZLIB

bool GzipBuilt() { return true; }

struct GzipReader::State {
  z_stream stream{};
  bool open = false;
  std::vector<unsigned char> input;
};

GzipReader::GzipReader(ByteSource source, std::string_view head,
                       std::size_t most, std::size_t mostCompressed)
    : source_(std::move(source)),
      state_(new State),
      most_(most),
      mostCompressed_(mostCompressed) {
  state_->input.resize(std::max(kBlock, head.size()));
  head.copy(reinterpret_cast<char*>(state_->input.data()), head.size());
  z_stream& z = state_->stream;
  z.next_in = state_->input.data();
  z.avail_in = static_cast<uInt>(head.size());
  taken_ = head.size();
  // 16 + 15: a gzip wrapper only, the largest window.
  const int made = inflateInit2(&z, 16 + 15);
  if (made == Z_MEM_ERROR) throw std::bad_alloc();
  state_->open = made == Z_OK;
  if (!state_->open) Refuse("zlib could not start decompressing");
}

GzipReader::~GzipReader() {
  if (state_->open) inflateEnd(&state_->stream);
}

bool GzipReader::FillInput() {
  z_stream& z = state_->stream;
  const long got = source_(reinterpret_cast<char*>(state_->input.data()),
                           state_->input.size());
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (got == 0) sourceEnded_ = true;
  taken_ += static_cast<std::size_t>(got);
  // Members of nothing, one after another, give the reader no line to
  // refuse: their own bytes are bounded.
  if (taken_ > mostCompressed_) {
    Refuse("its compressed bytes are more than the " +
           std::to_string(mostCompressed_) + " any report compresses to");
    return false;
  }
  z.next_in = state_->input.data();
  z.avail_in = static_cast<uInt>(got);
  return true;
}

long GzipReader::Read(char* data, std::size_t size) {
  if (failed_ || !fault_.empty()) return -1;
  if (done_ || size == 0) return 0;
  // Up to one byte past the bound, given: the reader may find its own fault
  // in them first, as it would in a file that long. Only more is refused.
  if (given_ > most_) {
    return Refuse("decompressed, it is more than the " + std::to_string(most_) +
                  " bytes any report holds");
  }
  z_stream& z = state_->stream;
  const std::size_t room = most_ - given_ + 1;
  const std::size_t want = std::min(size, room);
  z.next_out = reinterpret_cast<unsigned char*>(data);
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(want, 1u << 30));
  const uInt asked = z.avail_out;
  while (z.avail_out == asked) {
    if (z.avail_in == 0 && !sourceEnded_ && !FillInput()) return -1;
    if (memberEnded_) {
      if (z.avail_in == 0) {
        if (!sourceEnded_) continue;
        done_ = true;
        return 0;
      }
      // Another member follows, or bytes that are none.
      if (!StartsAsGzip(std::string_view(
              reinterpret_cast<const char*>(z.next_in), z.avail_in)) &&
          !(z.avail_in == 1 && z.next_in[0] == 0x1f && !sourceEnded_)) {
        return Refuse("after its compressed report, bytes that are no gzip");
      }
      inflateReset(&z);
      memberEnded_ = false;
    }
    const bool noInput = z.avail_in == 0;
    const int done = inflate(&z, Z_NO_FLUSH);
    if (done == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (done == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (done == Z_BUF_ERROR || (done == Z_OK && noInput)) {
      if (sourceEnded_ && z.avail_in == 0 && z.avail_out == asked) {
        return Refuse("its compressed report is cut short");
      }
    } else if (done != Z_OK) {
      const std::string said =
          z.msg != nullptr ? z.msg : "error " + std::to_string(done);
      return Refuse("its compressed report is damaged (zlib: " + said + ")");
    }
  }
  const std::size_t given = asked - z.avail_out;
  given_ += given;
  return static_cast<long>(given);
}

bool GzipFile(int from, int to, std::string& error) {
  z_stream z{};
  // gzip's own default level: a report of 3.3 MB in 20 ms at the most
  // here, to 13 to 58 KB; level 9 gains a tenth at four times the time.
  const int made = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15,
                                8, Z_DEFAULT_STRATEGY);
  if (made == Z_MEM_ERROR) throw std::bad_alloc();
  if (made != Z_OK) {
    error = "zlib could not start compressing";
    return false;
  }
  std::vector<unsigned char> in(kBlock), out(kBlock);
  off_t at = 0;
  bool ok = true;
  for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
    const ssize_t got = pread(from, in.data(), in.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = strerror(errno);
      ok = false;
      break;
    }
    at += got;
    flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int done = deflate(&z, flush);
      if (done == Z_STREAM_ERROR) {
        error = "zlib failed compressing";
        ok = false;
        break;
      }
      const std::size_t bytes = out.size() - z.avail_out;
      if (!WriteAll(to,
                    std::string_view(reinterpret_cast<const char*>(out.data()),
                                     bytes))) {
        error = strerror(errno);
        ok = false;
        break;
      }
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return ok;
}

#else

bool GzipBuilt() { return false; }

struct GzipReader::State {};

GzipReader::GzipReader(ByteSource source, std::string_view, std::size_t most,
                       std::size_t mostCompressed)
    : source_(std::move(source)),
      state_(new State),
      most_(most),
      mostCompressed_(mostCompressed) {
  Refuse(kNoGzipInBuild);
}

GzipReader::~GzipReader() = default;

bool GzipReader::FillInput() { return false; }

long GzipReader::Read(char*, std::size_t) { return -1; }

bool GzipFile(int, int, std::string& error) {
  error = kNoGzipInBuild;
  return false;
}

#endif

long GzipReader::Refuse(std::string why) {
  fault_ = std::move(why);
  return -1;
}
