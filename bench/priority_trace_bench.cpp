// SPDX-License-Identifier: MIT
// What the pieces of a run cost: the slice of work that is the mandated load,
// and everything the program adds to it (appends, the report, threads).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/output.h"
#include "app/report.h"
#include "experiment/experiment.h"
#include "io/gzip.h"
#include "report/report_file.h"
#include "report/report_parser.h"

namespace {

void BM_WorkSlice(benchmark::State& state) {
  for (auto _ : state) DoWorkSlice();
}
BENCHMARK(BM_WorkSlice);

// One append under the lock; the log starts over when it is full, under the
// same lock, so that every iteration is an append.
void BM_Append(benchmark::State& state) {
  if (state.thread_index() == 0) {
    InitializeCriticalSection(&LogLock);
    LogCount = 0;
  }
  const int index = state.thread_index() % WORKER_COUNT;
  for (auto _ : state) {
    if (AppendEntry(index)) {
      EnterCriticalSection(&LogLock);
      LogCount = 0;
      LeaveCriticalSection(&LogLock);
    }
  }
}
BENCHMARK(BM_Append)->Name("BM_Append/uncontended")->Threads(1);
BENCHMARK(BM_Append)
    ->Name("BM_Append/contended")
    ->Threads(WORKER_COUNT)
    ->UseRealTime();

// A full log with the levels spread as in a one-processor run.
void FillLog() {
  unsigned seed = 7;
  for (int pos = 0; pos < LOG_LIMIT; ++pos) {
    seed = seed * 1103515245u + 12345u;
    LogEntries[pos] = static_cast<int8_t>((seed >> 16) % WORKER_COUNT);
  }
  LogCount = LOG_LIMIT;
}

// Standard output on fd 1 goes to path while the benchmark runs.
class StdoutTo {
 public:
  explicit StdoutTo(const char* path) {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd_, STDOUT_FILENO);
  }
  ~StdoutTo() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fd_);
  }
  // Start the file over, as a new run would.
  void Rewind() {
    ftruncate(STDOUT_FILENO, 0);
    lseek(STDOUT_FILENO, 0, SEEK_SET);
  }

 private:
  int saved_;
  int fd_;
};

std::string TempFile() {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") +
         "/priority-trace-bench.out";
}

// The bytes of the report of the filled log, made once.
const std::string& ReportBytes() {
  static const std::string bytes = [] {
    const std::string path = TempFile();
    {
      StdoutTo out(path.c_str());
      int32_t runCounts[WORKER_COUNT] = {0};
      PrintReport(runCounts);
    }
    FILE* in = fopen(path.c_str(), "rb");
    std::string text;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0)
      text.append(chunk, got);
    fclose(in);
    unlink(path.c_str());
    return text;
  }();
  return bytes;
}

void ReportInto(benchmark::State& state, const char* path, bool rewind) {
  FillLog();
  StdoutTo out(path);
  for (auto _ : state) {
    if (rewind) out.Rewind();
    int32_t runCounts[WORKER_COUNT] = {0};
    PrintReport(runCounts);
    fflush(stdout);
  }
  state.SetBytesProcessed(state.iterations() * ReportBytes().size());
}

void RawWriteInto(benchmark::State& state, const char* path, bool rewind) {
  const std::string& bytes = ReportBytes();
  StdoutTo out(path);
  for (auto _ : state) {
    if (rewind) out.Rewind();
    benchmark::DoNotOptimize(write(STDOUT_FILENO, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ReportToDevNull(benchmark::State& state) {
  ReportInto(state, "/dev/null", false);
}
void BM_RawWriteToDevNull(benchmark::State& state) {
  RawWriteInto(state, "/dev/null", false);
}
void BM_ReportToFile(benchmark::State& state) {
  ReportInto(state, TempFile().c_str(), true);
  unlink(TempFile().c_str());
}
void BM_RawWriteToFile(benchmark::State& state) {
  RawWriteInto(state, TempFile().c_str(), true);
  unlink(TempFile().c_str());
}
BENCHMARK(BM_ReportToDevNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteToDevNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteToFile)->Unit(benchmark::kMillisecond);

DWORD WINAPI ReturnAtOnce(LPVOID) { return 0; }

void BM_StartAndJoinSevenThreads(benchmark::State& state) {
  for (auto _ : state) {
    HANDLE threads[WORKER_COUNT];
    for (HANDLE& thread : threads) {
      thread = CreateThread(NULL, 0, ReturnAtOnce, NULL, 0, NULL);
    }
    for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  }
}
BENCHMARK(BM_StartAndJoinSevenThreads)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same on bare POSIX threads: what the layer adds is the difference.
void* ReturnAtOncePosix(void*) { return nullptr; }

void BM_StartAndJoinSevenPosixThreads(benchmark::State& state) {
  for (auto _ : state) {
    pthread_t threads[WORKER_COUNT];
    for (pthread_t& thread : threads) {
      pthread_create(&thread, nullptr, ReturnAtOncePosix, nullptr);
    }
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
  }
}
BENCHMARK(BM_StartAndJoinSevenPosixThreads)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// trace-plot's reader on a full report.
void BM_ParseFullReport(benchmark::State& state) {
  FillLog();
  const std::string& bytes = ReportBytes();
  for (auto _ : state) {
    Report report;
    ParseError error;
    if (!ParseReport(bytes, report, error)) state.SkipWithError("bad report");
    benchmark::DoNotOptimize(report.entries.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseFullReport)->Unit(benchmark::kMillisecond);

// A full report of levels drawn at random, the most disordered, written to
// a file and opened to read: the path's descriptor.
int ReportFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0 && write(fd, bytes.data(), bytes.size()) !=
                     static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return -1;
  }
  return fd;
}

// priority-lab --keep gz as each run ends: the report compressed into a
// file of its own.
void BM_GzipFullReport(benchmark::State& state) {
  const std::string path = TempFile();
  const int from = ReportFile(path, ReportBytes());
  const int to = open((path + ".gz").c_str(), O_RDWR | O_CREAT, 0600);
  for (auto _ : state) {
    ftruncate(to, 0);
    lseek(to, 0, SEEK_SET);
    std::string error;
    if (!GzipFile(from, to, error)) state.SkipWithError(error.c_str());
  }
  state.counters["compressed_bytes"] =
      static_cast<double>(lseek(to, 0, SEEK_END));
  state.SetBytesProcessed(state.iterations() * ReportBytes().size());
  close(from);
  close(to);
  unlink(path.c_str());
  unlink((path + ".gz").c_str());
}
BENCHMARK(BM_GzipFullReport)->Unit(benchmark::kMillisecond);

// trace-plot's reader on the same report compressed: what decompressing
// adds to BM_ParseFullReport.
void BM_ReadCompressedFullReport(benchmark::State& state) {
  const std::string path = TempFile();
  const int from = ReportFile(path, ReportBytes());
  const int to = open((path + ".gz").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  std::string error;
  if (!GzipFile(from, to, error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    lseek(to, 0, SEEK_SET);
    Report report;
    if (!ReadReportFrom(to, report).read) state.SkipWithError("bad report");
    benchmark::DoNotOptimize(report.entries.data());
  }
  state.SetBytesProcessed(state.iterations() * ReportBytes().size());
  close(from);
  close(to);
  unlink(path.c_str());
  unlink((path + ".gz").c_str());
}
BENCHMARK(BM_ReadCompressedFullReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetUpOutput();  // the report goes through the buffer the program uses
  FillLog();
  ReportBytes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
