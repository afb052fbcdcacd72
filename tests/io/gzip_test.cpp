// SPDX-License-Identifier: MIT
// gzip through zlib against the system's gzip: what one writes the other
// reads, and a stream damaged, cut, followed by other bytes or larger than
// its bound is refused, never followed.
#include "io/gzip.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "case_name.h"
#include "folder.h"
#include "gzip_oracle.h"
#include "io/owned_fd.h"
#include "read_file.h"

namespace {

// Bytes that compress well yet differ along their length, so that a block
// lost or given twice shows.
std::string Text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    text[at] = static_cast<char>('a' + (at / 7 + at / 4099) % 26);
  }
  return text;
}

// The source over bytes, handing them out `piece` at a time at the most.
ByteSource Over(const std::string& bytes, std::size_t piece = 1 << 20) {
  auto at = std::make_shared<std::size_t>(0);
  return [&bytes, at, piece](char* data, std::size_t size) -> long {
    const std::size_t given = std::min({size, piece, bytes.size() - *at});
    std::memcpy(data, bytes.data() + *at, given);
    *at += given;
    return static_cast<long>(given);
  };
}

struct Drained {
  bool ended = false;  // Read gave 0, the end
  std::string bytes;
  std::string fault;
};

// Everything the reader gives, in reads of `ask` bytes, until it ends or
// refuses. The first two bytes go in as the head, as the report reader
// gives them.
Drained Drain(const std::string& stream, std::size_t most,
              std::size_t mostCompressed, std::size_t ask = 65536,
              std::size_t piece = 1 << 20) {
  const std::string head = stream.substr(0, 2);
  const std::string rest = stream.substr(head.size());
  GzipReader reader(Over(rest, piece), head, most, mostCompressed);
  Drained drained;
  std::string block(ask, '\0');
  for (;;) {
    const long got = reader.Read(block.data(), block.size());
    if (got == 0) {
      drained.ended = true;
      break;
    }
    if (got < 0) break;
    drained.bytes.append(block.data(), static_cast<std::size_t>(got));
  }
  drained.fault = reader.fault();
  return drained;
}

class Gzip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
    if (!HaveGzip()) GTEST_SKIP() << "no gzip program to check against";
  }
};

TEST_F(Gzip, WhatItWritesGzipReadsAndWhatGzipWritesItReads) {
  for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 3000000u}) {
    SCOPED_TRACE(size);
    const std::string text = Text(size);
    Folder folder;
    std::ofstream(folder / "plain", std::ios::binary) << text;
    const OwnedFd from(open((folder / "plain").c_str(), O_RDONLY));
    const OwnedFd to(
        open((folder / "plain.gz").c_str(), O_WRONLY | O_CREAT, 0644));
    // Where the offset stands does not matter: it is read from its start.
    lseek(from.get(), 5, SEEK_SET);
    std::string error;
    ASSERT_TRUE(GzipFile(from.get(), to.get(), error)) << error;
    const RunResult gunzip = GunzipOf(folder / "plain.gz");
    EXPECT_EQ(gunzip.exitCode, 0) << gunzip.err;
    EXPECT_TRUE(gunzip.out == text) << "gzip -d gave other bytes";
    const std::string written = ReadFile(folder / "plain.gz");
    if (size >= 65535) {
      EXPECT_LT(written.size() * 20, size);
    }
    // Read back, in reads both small and large, from a source that gives
    // a byte at a time or a block.
    for (const std::size_t ask : {1u, 4096u, 1u << 20}) {
      for (const std::size_t piece : {1u, 65536u}) {
        if (piece == 1 && size > 70000) continue;
        const Drained drained =
            Drain(written, size, written.size(), ask, piece);
        EXPECT_TRUE(drained.ended) << drained.fault;
        EXPECT_TRUE(drained.bytes == text) << ask << " " << piece;
      }
    }
    const Drained gzips = Drain(GzipOf(text, 9), size, 1 << 22);
    EXPECT_TRUE(gzips.ended) << gzips.fault;
    EXPECT_TRUE(gzips.bytes == text);
  }
}

TEST_F(Gzip, ReadsMembersPutEndToEndAsOneStream) {
  const std::string a = Text(100000), b = Text(5000) + "end";
  const std::string both = GzipOf(a) + GzipOf(b, 1) + GzipOf("");
  const Drained drained = Drain(both, 1 << 20, 1 << 20);
  EXPECT_TRUE(drained.ended) << drained.fault;
  EXPECT_TRUE(drained.bytes == a + b);
  // A member begun, its second byte only in the next piece.
  const Drained bytewise = Drain(both, 1 << 20, 1 << 20, 4096, 1);
  EXPECT_TRUE(bytewise.ended) << bytewise.fault;
  EXPECT_TRUE(bytewise.bytes == a + b);
}

enum class Damage {
  kCutInHeader,
  kCutInData,
  kCutInTrailer,
  kChecksum,
  kLength,
  kMethod,
  kBytesAfter,
  kZerosAfter,
  kMagicAfter,
  kMoreThanMost,
  kCompressedMoreThanMost,
};

struct DamageCase {
  const char* name;
  Damage damage;
  const char* fault;  // what fault() holds, # the bound passed
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class GzipRefuses : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
    if (!HaveGzip()) GTEST_SKIP() << "no gzip program to make the stream";
  }
};

TEST_P(GzipRefuses, ADamagedStreamOrOnePastItsBounds) {
  const DamageCase& c = GetParam();
  const std::string text = Text(200000);
  std::string stream = GzipOf(text);
  ASSERT_GT(stream.size(), 100u);
  std::size_t most = text.size(), mostCompressed = stream.size() + 1024;
  const std::size_t trailer = stream.size() - kGzipTrailerBytes;
  switch (c.damage) {
    case Damage::kCutInHeader:
      stream.resize(5);
      break;
    case Damage::kCutInData:
      stream.resize(stream.size() / 2);
      break;
    case Damage::kCutInTrailer:
      stream.resize(stream.size() - 3);
      break;
    case Damage::kChecksum:
      stream[trailer] ^= 1;
      break;
    case Damage::kLength:
      stream[trailer + 4] ^= 1;
      break;
    case Damage::kMethod:
      stream[kGzipMethodAt] = 7;
      break;
    case Damage::kBytesAfter:
      stream += "and more";
      break;
    case Damage::kZerosAfter:
      stream += std::string(512, '\0');
      break;
    case Damage::kMagicAfter:
      stream += "\x1f\x8b";
      break;
    case Damage::kMoreThanMost:
      most = text.size() - 1;
      break;
    case Damage::kCompressedMoreThanMost:
      mostCompressed = stream.size() - 1;
      break;
  }
  const Drained drained = Drain(stream, most, mostCompressed);
  EXPECT_FALSE(drained.ended);
  std::string fault = c.fault;
  const std::size_t mark = fault.find('#');
  if (mark != std::string::npos) {
    fault.replace(
        mark, 1,
        std::to_string(c.damage == Damage::kMoreThanMost ? most
                                                         : mostCompressed));
  }
  EXPECT_EQ(drained.fault, fault);
  // Never more given than the bound and one byte past it.
  EXPECT_LE(drained.bytes.size(), most + 1);
  EXPECT_TRUE(text.compare(0, drained.bytes.size(), drained.bytes) == 0)
      << "gave bytes that are not the stream's";
  // The system's gzip refuses the same streams, those within bounds, save
  // zeros after the end, which it lets be (tape padding) and no lab writes.
  if (c.damage != Damage::kMoreThanMost &&
      c.damage != Damage::kCompressedMoreThanMost &&
      c.damage != Damage::kZerosAfter) {
    Folder folder;
    std::ofstream(folder / "it.gz", std::ios::binary) << stream;
    EXPECT_NE(GunzipOf(folder / "it.gz").exitCode, 0) << "gzip took it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GzipRefuses,
    ::testing::Values(
        DamageCase{"cut_in_its_header", Damage::kCutInHeader,
                   "its compressed report is cut short"},
        DamageCase{"cut_in_its_data", Damage::kCutInData,
                   "its compressed report is cut short"},
        DamageCase{"cut_in_its_trailer", Damage::kCutInTrailer,
                   "its compressed report is cut short"},
        DamageCase{"checksum_wrong", Damage::kChecksum,
                   "its compressed report is damaged (zlib: incorrect data "
                   "check)"},
        DamageCase{"length_wrong", Damage::kLength,
                   "its compressed report is damaged (zlib: incorrect length "
                   "check)"},
        DamageCase{"unknown_method", Damage::kMethod,
                   "its compressed report is damaged (zlib: unknown "
                   "compression method)"},
        DamageCase{"bytes_after_it", Damage::kBytesAfter,
                   "after its compressed report, bytes that are no gzip"},
        DamageCase{"zeros_after_it", Damage::kZerosAfter,
                   "after its compressed report, bytes that are no gzip"},
        DamageCase{"a_member_begun_after_it", Damage::kMagicAfter,
                   "its compressed report is cut short"},
        DamageCase{"one_byte_more_than_most", Damage::kMoreThanMost,
                   "decompressed, it is more than the # bytes any report "
                   "holds"},
        DamageCase{"compressed_more_than_most", Damage::kCompressedMoreThanMost,
                   "its compressed bytes are more than the # any report "
                   "compresses to"}),
    CaseName());

TEST(GzipBomb, IsReadNoFurtherThanItsBound) {
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  if (!HaveGzip()) GTEST_SKIP() << "no gzip program to make the stream";
  // 64 MiB of zeros in some 64 KB.
  const RunResult bomb =
      RunProgram({"sh", "-c", "head -c 67108864 /dev/zero | gzip -c -n -9"});
  ASSERT_EQ(bomb.exitCode, 0) << bomb.err;
  ASSERT_LT(bomb.out.size(), 1u << 20);
  const Drained drained = Drain(bomb.out, 1 << 20, 1 << 20);
  EXPECT_FALSE(drained.ended);
  EXPECT_EQ(drained.bytes.size(), (1u << 20) + 1);
  EXPECT_EQ(drained.fault,
            "decompressed, it is more than the 1048576 bytes any report "
            "holds");
}

TEST(GzipSource, AFailedReadIsNoFaultOfTheStream) {
  if (!GzipBuilt()) GTEST_SKIP() << "built without zlib";
  GzipReader reader([](char*, std::size_t) -> long { return -1; }, "\x1f\x8b",
                    100, 100);
  char block[16];
  EXPECT_EQ(reader.Read(block, sizeof block), -1);
  EXPECT_EQ(reader.fault(), "");
}

TEST(GzipMagic, IsItsFirstTwoBytes) {
  EXPECT_TRUE(StartsAsGzip("\x1f\x8b"));
  EXPECT_TRUE(StartsAsGzip("\x1f\x8b\x08 and more"));
  EXPECT_FALSE(StartsAsGzip("\x1f"));
  EXPECT_FALSE(StartsAsGzip(""));
  EXPECT_FALSE(StartsAsGzip("\x8b\x1f"));
  EXPECT_FALSE(StartsAsGzip("thread[0] with priority"));
}

TEST(GzipWithoutZlib, RefusesSayingSo) {
  if (GzipBuilt()) GTEST_SKIP() << "built with zlib";
  GzipReader reader([](char*, std::size_t) -> long { return 0; }, "\x1f\x8b",
                    100, 100);
  char block[16];
  EXPECT_EQ(reader.Read(block, sizeof block), -1);
  EXPECT_EQ(reader.fault(), kNoGzipInBuild);
  std::string error;
  EXPECT_FALSE(GzipFile(0, 1, error));
  EXPECT_EQ(error, kNoGzipInBuild);
}

}  // namespace
