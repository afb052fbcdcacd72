// SPDX-License-Identifier: MIT
// JSON, with nlohmann-json, because the record is nested (programs, the
// system, a list of set-ups with their outcomes, the order of the steps)
// where runs.tsv is flat, and a library that every language reads takes
// it without a parser of ours; the library escapes what the system says.
#include "export/record_json.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "io/bounded_read.h"
#include "io/clock.h"
#include "io/owned_fd.h"
#include "results/beside_model.h"
#include "results/columns.h"
#include "results/words.h"
#include "run/child.h"
#include "run/program_file.h"
#include "text/escape.h"
#include "text/whole_number.h"

namespace {

using Json = nlohmann::ordered_json;

// A program's identity where its file holds none.
constexpr char kNotOurBuild[] = "not a build of this project";

// A small file from the system, read to at most most bytes (the first most
// of a longer one); false where it cannot be read.
bool ReadSmall(const std::string& path, std::size_t most, std::string& text) {
  FileText read = ReadRegularFile(AT_FDCWD, path, most);
  if (read.outcome != FileRead::kRead && read.outcome != FileRead::kTooLong) {
    return false;
  }
  text = std::move(read.text);
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The file's first line, or null where it cannot be read.
Json Line(const std::string& path, std::size_t most = 4096) {
  std::string text;
  if (!ReadSmall(path, most, text)) return nullptr;
  return Trimmed(text.substr(0, text.find('\n')));
}

// A whole decimal number of at most 18 characters, its sign among them, as
// a number; any other text as it is.
Json Value(const std::string& text) {
  constexpr WholeSyntax kSystemNumber = {true, true, 18};
  std::int64_t number = 0;
  if (text.size() < 19 && ParseWhole(text, kSystemNumber, number)) {
    return number;
  }
  return text;
}

// The three averages as the record gives them, null where not read.
Json LoadAverage(const LoadReading& load) {
  if (!load.read) return nullptr;
  return Json::array({load.one, load.five, load.fifteen});
}

Json LoadPerProcessor(const LoadReading& load, int online) {
  if (!load.read || online <= 0) return nullptr;
  return load.one / online;
}

// Text from the system, null where there is none.
Json TextOrNull(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

// A set-up processor: its SMT siblings, governor and frequency, or "not
// exposed" for both where the kernel has no cpufreq for it.
Json ProcessorFactsJson(const ProcessorFacts& one) {
  constexpr char kNotExposed[] = "not exposed";
  Json facts{{"cpu", one.cpu}, {"thread_siblings", TextOrNull(one.siblings)}};
  if (!one.cpufreq) {
    facts["governor"] = kNotExposed;
    facts["current_khz"] = kNotExposed;
    return facts;
  }
  facts["governor"] = TextOrNull(one.governor);
  if (one.currentKhz >= 0) {
    facts["current_khz"] = one.currentKhz;
  } else {
    facts["current_khz"] = nullptr;
  }
  return facts;
}

// The processor's model as /proc/cpuinfo names it first.
Json ProcessorModel() {
  std::string text;
  if (!ReadSmall("/proc/cpuinfo", 1u << 16, text)) return nullptr;
  for (const char* key : {"model name", "Processor", "cpu model", "cpu"}) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
      const bool lineStart = at == 0 || text[at - 1] == '\n';
      const std::size_t colon = text.find(':', at);
      const std::size_t end = text.find('\n', at);
      if (lineStart && colon != std::string::npos && colon < end &&
          text.find_first_not_of(" \t", at + strlen(key)) == colon) {
        const std::size_t from = text.find_first_not_of(" \t", colon + 1);
        if (from == std::string::npos || from >= end) break;
        return Trimmed(text.substr(from, end - from));
      }
      at += strlen(key);
    }
  }
  return nullptr;
}

// Every /proc/sys/kernel/sched_* the kernel lets this process read, and
// the fair scheduler's base slice where debugfs shows it.
Json Scheduler() {
  Json settings = Json::object();
  std::vector<std::string> names;
  if (DIR* folder = opendir("/proc/sys/kernel")) {
    while (const dirent* entry = readdir(folder)) {
      if (strncmp(entry->d_name, "sched_", 6) == 0) {
        names.push_back(entry->d_name);
      }
    }
    closedir(folder);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const Json line = Line("/proc/sys/kernel/" + name);
    if (!line.is_null()) settings[name] = Value(line.get<std::string>());
  }
  const Json slice = Line("/sys/kernel/debug/sched/base_slice_ns");
  if (!slice.is_null())
    settings["base_slice_ns"] = Value(slice.get<std::string>());
  return settings;
}

bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    int used = 1;
    if (DecodeUtf8(text, at, used) < 0) return false;
    at += static_cast<std::size_t>(used);
  }
  return true;
}

// Every byte but printable ASCII, and the percent sign, as %XX: the bytes
// of a name again, whatever they are.
std::string PercentBytes(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A name from outside as key. The library writes U+FFFD for each byte of
// ill-formed UTF-8, which names no file any more: such a name's bytes are
// kept beside it, percent-encoded, as KEY_bytes.
void SetName(Json& object, const std::string& key, const std::string& name) {
  object[key] = name;
  if (!IsUtf8(name)) object[key + "_bytes"] = PercentBytes(name);
}

// What the file that ran is: its hash, and the identity a build of ours
// holds in it; a file without one is not taken for any version.
void SetFileFacts(Json& facts, const ProgramFile& file) {
  if (!file.read) {
    facts["sha256"] = nullptr;
    facts["sha256_not_computed"] = "the file could not be read: " + file.fault;
  } else if (file.sha256.empty()) {
    facts["sha256"] = nullptr;
    facts["sha256_not_computed"] = file.noHash;
  } else {
    facts["sha256"] = file.sha256;
  }
  if (!file.read) {
    facts["identity"] = nullptr;
  } else if (!file.identified) {
    facts["identity"] = kNotOurBuild;
  } else {
    facts["identity"] = file.identity.text;
  }
  const bool ours = file.read && file.identified;
  facts["version"] = ours ? Json(file.identity.version) : Json(nullptr);
  facts["commit"] = ours ? Json(file.identity.commit) : Json(nullptr);
  facts["tree_changed"] = ours ? Json(file.identity.changes) : Json(nullptr);
}

// A program as it was found: path is the name executed, ran the file that
// ran (the lab's own through /proc/self/exe), copy the copy in memory that
// another account runs, or -1.
Json ProgramFacts(const std::string& path, const ProgramFile& ran, int copy) {
  Json facts;
  SetName(facts, "path", path);
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) {
    SetName(facts, "real_path", resolved);
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    facts["size"] = static_cast<long long>(st.st_size);
    facts["modified"] = UtcText(st.st_mtime);
  }
  SetFileFacts(facts, ran);
  if (copy >= 0) {
    Json copied;
    SetFileFacts(copied, ExamineProgram(copy));
    facts["copy_for_user"] = copied;
  }
  return facts;
}

Json AccountFacts(const Account& account) {
  return Json{{"name", account.name},
              {"uid", static_cast<long long>(account.uid)},
              {"gid", static_cast<long long>(account.gid)}};
}

// What runs beside the set-up's runs, and the autogroup setting it asks.
void AddBesideOfSetup(const Setup& setup, Json& facts) {
  facts["beside"] = BesideText(setup.beside);
  if (setup.autogroup < 0) {
    facts["autogroup"] = nullptr;
  } else {
    facts["autogroup"] = setup.autogroup;
  }
}

// A value that may be unknown: -1 as null.
Json Known(double value) {
  if (value < 0) return nullptr;
  return value;
}

Json Text(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

Json SetupFacts(const SetupResult& result) {
  const Setup& setup = result.setup;
  Json facts;
  facts["name"] = setup.Name();
  facts["processors"] = setup.processors;
  facts["cpus"] = setup.CpuList();
  facts["nice"] = setup.nice;
  facts["policy"] = setup.policyName;
  facts["policy_set"] = setup.setPolicy;
  facts["account"] = setup.account.name;
  AddBesideOfSetup(setup, facts);
  if (setup.skipped.empty()) {
    facts["skipped"] = nullptr;
  } else {
    facts["skipped"] = setup.skipped;
  }
  return facts;
}

}  // namespace

Json StartFacts(int argc, char** argv, const LabOptions& options,
                const RecordPrograms& programs,
                const std::vector<Account>& accounts,
                const std::vector<int>& ownCpus,
                const std::vector<SetupResult>& setups) {
  Json facts;
  facts["record"] = "priority-lab record " + std::to_string(kRecordJsonFormat);
  facts["format"] = Json{{"record_json", kRecordJsonFormat},
                         {"runs_tsv", kRunsTsvFormat},
                         {"summary_tsv", kSummaryTsvFormat}};
  facts["started"] = UtcText();
  facts["ended"] = nullptr;
  facts["ending"] = "running";
  // A lab killed outright cannot say so: its process and boot tell a
  // reader whether a record still "running" has a lab behind it.
  facts["lab_process"] =
      Json{{"pid", static_cast<long long>(getpid())},
           {"boot_id", Line("/proc/sys/kernel/random/boot_id")}};
  // As given; the library escapes it, and replaces ill-formed UTF-8, so
  // that the bytes of every argument come beside it where one has any.
  Json command = Json::array(), bytes = Json::array();
  bool utf8 = true;
  for (int i = 0; i < argc; ++i) {
    command.push_back(argv[i]);
    bytes.push_back(PercentBytes(argv[i]));
    utf8 = utf8 && IsUtf8(argv[i]);
  }
  facts["command_line"] = command;
  if (!utf8) facts["command_line_bytes"] = bytes;

  char own[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
  Json lab = ProgramFacts(
      length > 0 ? std::string(own, static_cast<std::size_t>(length)) : "",
      ExamineProgram("/proc/self/exe"), -1);
  facts["programs"] =
      Json{{"priority-lab", lab},
           {"priority-trace",
            ProgramFacts(programs.program, ExamineProgram(programs.program),
                         programs.programCopy)},
           {"priority-levels",
            ProgramFacts(programs.levels, ExamineProgram(programs.levels),
                         programs.levelsCopy)}};

  Json kernel;
  utsname names;
  if (uname(&names) == 0) {
    kernel["release"] = names.release;
    kernel["version"] = names.version;
    kernel["machine"] = names.machine;
  }
  kernel["command_line"] = Line("/proc/cmdline", 1u << 16);
  facts["kernel"] = kernel;

  Json processors;
  processors["model"] = ProcessorModel();
  processors["online"] = static_cast<long long>(sysconf(_SC_NPROCESSORS_ONLN));
  processors["online_list"] = Line("/sys/devices/system/cpu/online");
  processors["lab_affinity"] = CpuListText(ownCpus);
  facts["processors"] = processors;
  facts["scheduler"] = Scheduler();
  // Filled by RecordMachine and RecordLoadAtEnd, from the lab's readings.
  facts["load_average"] = Json{{"start", nullptr}, {"end", nullptr}};

  facts["account"] = AccountFacts(accounts.front());
  if (accounts.size() > 1) {
    facts["user"] = AccountFacts(accounts.back());
  } else if (!options.user.empty()) {
    facts["user"] = AccountFacts(accounts.front());
  } else {
    facts["user"] = nullptr;
  }

  facts["runs_per_setup"] = options.runs;
  facts["order"] = options.interleaved ? "interleaved" : "blocks";
  // What is kept of each report (--keep), so a reader knows what to look for.
  facts["keep"] = KeepWord(options.keep);
  // What ends a run that misbehaves, so that a reader knows what was allowed.
  facts["limits"] = Json{{"timeout_s", options.timeout},
                         {"report_bytes", kLongestOutput},
                         {"realtime_cpu_s", kRealtimeSeconds},
                         {"realtime_cpu_hard_s", kRealtimeHardSeconds}};
  Json asked = Json::array();
  for (const SetupResult& result : setups) asked.push_back(SetupFacts(result));
  facts["setups"] = asked;
  facts["steps"] = Json::array();
  facts["unfinished_step"] = nullptr;
  return facts;
}

namespace {

Json StepFacts(const RecordedStep& step) {
  Json facts{{"setup", step.setup}};
  if (step.run == 0) {
    facts["step"] = "model";
  } else {
    facts["step"] = "run";
    facts["run"] = step.run;
  }
  facts["started"] = step.started;
  facts["ended"] = step.ended.empty() ? Json(nullptr) : Json(step.ended);
  facts["files"] = step.files;
  return facts;
}

}  // namespace

void RecordUnfinishedStep(LabRecord& record, const RecordedStep& step) {
  record.facts["unfinished_step"] =
      step.setup.empty() ? Json(nullptr) : StepFacts(step);
}

void RecordStep(LabRecord& record, const RecordedStep& step) {
  record.facts["steps"].push_back(StepFacts(step));
  record.facts["unfinished_step"] = nullptr;
}

void EndFacts(LabRecord& record, const std::vector<SetupResult>& setups,
              const std::string& ending) {
  Json& facts = record.facts;
  facts["ended"] = UtcText();
  facts["ending"] = ending;
  Json outcomes = Json::array(), failedRuns = Json::array();
  for (const SetupResult& result : setups) {
    // Each failed run with why, not measured among them: a list of plain
    // fields, which the page draws as a table.
    for (const RunOutcome& outcome : result.outcomes) {
      if (outcome.fault.empty()) continue;
      failedRuns.push_back(Json{{"setup", result.setup.Name()},
                                {"run", outcome.run},
                                {"report", outcome.reportName},
                                {"not_measured", outcome.notMeasured},
                                {"fault", outcome.fault}});
    }
    Json setup = SetupFacts(result);
    // Skipped by the kernel's refusal in the child, as well as before.
    setup["ran"] = result.ran;
    setup["stopped"] = result.stopped;
    if (result.hasModel) {
      setup["model"] = "read";
    } else if (!result.modelFault.empty()) {
      setup["model"] = "failed: " + result.modelFault;
    } else {
      setup["model"] = nullptr;
    }
    int failed = 0, notMeasured = 0;
    for (const RunOutcome& outcome : result.outcomes) {
      failed += !outcome.fault.empty();
      notMeasured += outcome.notMeasured;
    }
    setup["runs_finished"] = static_cast<int>(result.outcomes.size());
    setup["runs_failed"] = failed;
    setup["runs_not_measured"] = notMeasured;
    setup["rose_strictly"] =
        static_cast<long long>(result.summary.risingStrictly);
    outcomes.push_back(setup);
  }
  facts["setups"] = outcomes;
  facts["failed_runs"] = failedRuns;
}

void RecordMachine(LabRecord& record, const MachineFacts& machine,
                   const LoadReading& load,
                   const std::string& workingDirectory) {
  Json& facts = record.facts;
  Json virtualFacts = nullptr;
  if (machine.isVirtual >= 0) virtualFacts = machine.isVirtual == 1;
  Json processors = Json::array();
  for (const ProcessorFacts& one : machine.processors) {
    processors.push_back(ProcessorFactsJson(one));
  }
  facts["machine"] = Json{{"virtual", virtualFacts},
                          {"hypervisor", TextOrNull(machine.hypervisor)},
                          {"sys_vendor", TextOrNull(machine.sysVendor)},
                          {"product_name", TextOrNull(machine.productName)},
                          {"setup_processors", processors}};
  facts["load_average"]["start"] = LoadAverage(load);
  facts["load_per_processor"] =
      Json{{"start", LoadPerProcessor(load, machine.online)}, {"end", nullptr}};
  if (workingDirectory.empty()) {
    facts["working_directory"] = nullptr;
  } else {
    SetName(facts, "working_directory", workingDirectory);
  }
}

void RecordLoadAtEnd(LabRecord& record, const LoadReading& load, int online) {
  record.facts["load_average"]["end"] = LoadAverage(load);
  record.facts["load_per_processor"]["end"] = LoadPerProcessor(load, online);
}

void RecordFolder(LabRecord& record, const std::string& path) {
  if (path.empty()) {
    record.facts["folder"] = nullptr;
  } else {
    SetName(record.facts, "folder", path);
  }
}

namespace {

// A share over runs as the record gives it, its median and greatest (or
// least), null where no run measured it.
Json ShareFacts(const ShareSummary& share, bool least) {
  if (share.runs == 0) return nullptr;
  if (least) return Json{{"median", share.median}, {"least", share.least}};
  return Json{{"median", share.median}, {"greatest", share.greatest}};
}

Json MedianOrNull(const ShareSummary& share) {
  if (share.runs == 0) return nullptr;
  return share.median;
}

}  // namespace

void RecordConditions(LabRecord& record,
                      const std::vector<SetupResult>& setups) {
  Json& facts = record.facts["setups"];
  for (std::size_t at = 0; at < setups.size() && at < facts.size(); ++at) {
    std::vector<RunConditions> runs;
    for (const RunOutcome& outcome : setups[at].outcomes) {
      runs.push_back(outcome.conditions);
    }
    const ConditionsSummary summary = SummarizeConditions(runs);
    Json processors = Json::array();
    for (const ProcessorSummary& one : summary.byCpu) {
      processors.push_back(Json{{"cpu", one.cpu},
                                {"steal_median", MedianOrNull(one.steal)},
                                {"others_median", MedianOrNull(one.others)}});
    }
    facts[at]["conditions"] =
        Json{{"runs_measured", summary.steal.runs},
             {"steal_share", ShareFacts(summary.steal, false)},
             {"others_share", ShareFacts(summary.others, false)},
             {"own_share", ShareFacts(summary.own, true)},
             {"processors", processors}};
  }
}

void RecordWarnings(LabRecord& record, const std::vector<Warning>& warnings) {
  Json list = Json::array();
  for (const Warning& warning : warnings) {
    list.push_back(Json{{"id", warning.id},
                        {"figure", warning.figure},
                        {"where", warning.where},
                        {"action", warning.action}});
  }
  record.facts["warnings"] = list;
}

namespace {

constexpr char kRecordName[] = "record.json";
// The next record while it is written: unnamed where the file system has
// unnamed files, so that a lab killed meanwhile leaves nothing of it.
constexpr char kNextRecordName[] = "record.json.new";

std::string RecordText(const LabRecord& record) {
  return record.facts.dump(2, ' ', false, Json::error_handler_t::replace) +
         "\n";
}

std::string Failed(const LabDir& dir, const char* name) {
  return EscapeText(dir.path + "/" + name) + ": " + strerror(errno);
}

}  // namespace

void RecordBesideState(LabRecord& record, const BesideState& state) {
  Json autogroup;
  autogroup["found"] = state.found < 0 ? Json(nullptr) : Json(state.found);
  autogroup["changed_by_lab"] = state.changed;
  autogroup["restored"] = state.changed ? Json(state.restored) : Json(nullptr);
  autogroup["guardian_pid"] =
      state.guardianPid < 0 ? Json(nullptr)
                            : Json(static_cast<long long>(state.guardianPid));
  autogroup["guardian_failure"] = Text(state.guardianFailure);
  Json groups;
  groups["version"] =
      state.place.version == 0 ? Json(nullptr) : Json(state.place.version);
  groups["folder"] = Text(state.place.folder);
  groups["why_none"] = Text(state.place.why);
  record.facts["beside"] = Json{{"autogroup", autogroup},
                                {"control_groups", groups},
                                {"busy_program", "priority-busy"}};
}

double ShareOfProcessors(double seconds, const BesideSample& sample,
                         int processors) {
  if (sample.window <= 0 || seconds < 0 || processors <= 0) return -1;
  return 100.0 * seconds / (sample.window * processors);
}

namespace {

// Shares as a list, null for one not known.
template <typename Shares>
Json SharesJson(const Shares& shares) {
  Json list = Json::array();
  for (const double share : shares) list.push_back(Known(share));
  return list;
}

// While all seven levels ran, and the end wait after: null where the
// sampler found no such window.
void AddAllRanOfRun(Json& beside, const Setup& setup,
                    const RunOutcome& outcome) {
  const BesideShares got =
      MeasuredWhileAllRan(outcome.sample, setup.processors);
  if (!got.known) {
    beside["all_ran"] = nullptr;
    beside["end_wait"] = nullptr;
    return;
  }
  beside["all_ran"] = Json{{"window_s", outcome.sample.beside.allRan},
                           {"program_share", got.program},
                           {"levels_share", SharesJson(got.level)},
                           {"busy_share", SharesJson(got.busy)}};
  const EndWait wait = MeasuredEndWait(outcome.sample, setup.processors);
  beside["end_wait"] = Json{
      {"s", wait.seconds},
      {"program_share", wait.seconds > 0 ? Json(wait.program) : Json(nullptr)},
      {"busy_share", Known(wait.busy)},
      {"last_level",
       wait.lastRank < 0 ? Json(nullptr) : Json(RankName(wait.lastRank))}};
}

}  // namespace

void RecordBesideOfRun(LabRecord& record, const Setup& setup,
                       const RunOutcome& outcome) {
  if (setup.beside.count == 0 && setup.autogroup < 0) return;
  Json& steps = record.facts["steps"];
  if (steps.empty()) return;
  const BesideFacts& facts = outcome.beside;
  const BesideSample& sample = outcome.sample.beside;
  Json beside;
  beside["autogroup_enabled"] =
      facts.autogroupEnabled < 0 ? Json(nullptr) : Json(facts.autogroupEnabled);
  beside["window_s"] = sample.window;
  beside["program"] = Json{
      {"autogroup", Text(facts.programAutogroup)},
      {"cgroup", Text(facts.programCgroup)},
      {"cgroup_weight", Text(facts.programWeight)},
      {"cpu_s", sample.window > 0 ? Json(sample.program) : Json(nullptr)},
      {"share",
       Known(ShareOfProcessors(sample.program, sample, setup.processors))}};
  Json busy = Json::array();
  for (std::size_t at = 0; at < facts.pids.size(); ++at) {
    const double seconds = at < sample.busy.size() ? sample.busy[at] : -1;
    busy.push_back(Json{
        {"pid", static_cast<long long>(facts.pids[at])},
        {"autogroup",
         Text(at < facts.autogroups.size() ? facts.autogroups[at] : "")},
        {"cgroup", Text(at < facts.cgroups.size() ? facts.cgroups[at] : "")},
        {"cpu_s", Known(seconds)},
        {"share",
         Known(ShareOfProcessors(seconds, sample, setup.processors))}});
  }
  beside["busy"] = busy;
  beside["group"] = Text(facts.group);
  beside["weight"] = Text(facts.weight);
  beside["head_start_s"] = facts.headStart;
  AddAllRanOfRun(beside, setup, outcome);
  steps.back()["beside"] = beside;
}

bool CreateRecord(const LabDir& dir, LabRecord& record, std::string& error) {
  OwnedFd fd(CreateInLabDir(dir, kRecordName, error));
  if (!fd) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !WriteAll(fd.get(), RecordText(record)) ||
      !fd.Close()) {
    error = Failed(dir, kRecordName);
    return false;
  }
  record.dir = &dir;
  record.mode = st.st_mode & 07777;
  record.uid = st.st_uid;
  record.gid = st.st_gid;
  return true;
}

bool RewriteRecord(const LabRecord& record, std::string& error) {
  if (record.dir == nullptr) {
    error = "record.json: never made";
    return false;
  }
  const LabDir& dir = *record.dir;
  // Only ever a leftover of this lab's own: no other account writes here.
  RemoveFromLabDir(dir, kNextRecordName);
  bool named = false;
  OwnedFd fd(CreatePendingInLabDir(dir, kNextRecordName, named, error));
  if (!fd) return false;
  // The first record's mode and owner, whatever made this one.
  struct stat st;
  bool ok = WriteAll(fd.get(), RecordText(record)) &&
            fstat(fd.get(), &st) == 0 &&
            ((st.st_mode & 07777) == record.mode ||
             fchmod(fd.get(), static_cast<mode_t>(record.mode)) == 0) &&
            ((st.st_uid == static_cast<uid_t>(record.uid) &&
              st.st_gid == static_cast<gid_t>(record.gid)) ||
             fchown(fd.get(), static_cast<uid_t>(record.uid),
                    static_cast<gid_t>(record.gid)) == 0);
  if (!ok) error = Failed(dir, kNextRecordName);
  bool hasName = named;
  if (ok && !named) {
    hasName = ok = NamePending(dir, kNextRecordName, fd.get(), false, error);
  }
  if (ok && renameat(dir.fd, kNextRecordName, dir.fd, kRecordName) != 0) {
    error = Failed(dir, kRecordName);
    ok = false;
  }
  if (!fd.Close() && ok) {
    error = Failed(dir, kRecordName);
    ok = false;
  }
  if (!ok && hasName) RemoveFromLabDir(dir, kNextRecordName);
  return ok;
}
