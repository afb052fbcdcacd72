// SPDX-License-Identifier: MIT
// What the lab says of its set-ups, on results made up here: each run's
// placement split and grouping (and runs.tsv's columns of them), a
// set-up's splits and the levels most often together, outliers judged
// within a split, the verdict of a set-up of one processor, of two with
// two placements, of one with a failed run, of a real-time one, of one
// with no run read and of one skipped; the verdicts' and the table's
// lines within 99 columns.
#include "results/verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "export/placement_table.h"
#include "export/runs_tsv.h"
#include "export/summary_table.h"
#include "export/summary_tsv.h"
#include "export/summary_txt.h"
#include "levels_oracle.h"
#include "model/linux_policies.h"
#include "model/placement.h"
#include "report_of_tallies.h"
#include "results/columns.h"
#include "results/placement_figures.h"
#include "results/setup_result.h"
#include "support/lab_text.h"
#include "weights_oracle.h"

namespace {

// The root levels at nice 0, by rank: SCHED_IDLE, then nice 4 to -6.
const int kRootNices[kLevels] = {0, 4, 2, 0, -2, -4, -6};

double WeightOf(int rank) {
  return rank == 0 ? kOracleIdleWeight : OracleNiceWeight(kRootNices[rank]);
}

constexpr char kRootModel[] =
    "level\tpolicy\tvalue\tweight\tshare\n"
    "IDLE\tSCHED_IDLE\t-\t3\t0.03\n"
    "LOWEST\tSCHED_OTHER\t4\t423\t4.19\n"
    "BELOW_NORMAL\tSCHED_OTHER\t2\t655\t6.49\n"
    "NORMAL\tSCHED_OTHER\t0\t1024\t10.14\n"
    "ABOVE_NORMAL\tSCHED_OTHER\t-2\t1586\t15.71\n"
    "HIGHEST\tSCHED_OTHER\t-4\t2501\t24.77\n"
    "TIME_CRITICAL\tSCHED_OTHER\t-6\t3906\t38.68\n";

constexpr char kFifoModel[] =
    "level\tpolicy\tvalue\tweight\tshare\n"
    "IDLE\tSCHED_FIFO\t1\t-\tstrict\n"
    "LOWEST\tSCHED_FIFO\t2\t-\tstrict\n"
    "BELOW_NORMAL\tSCHED_FIFO\t3\t-\tstrict\n"
    "NORMAL\tSCHED_FIFO\t4\t-\tstrict\n"
    "ABOVE_NORMAL\tSCHED_FIFO\t5\t-\tstrict\n"
    "HIGHEST\tSCHED_FIFO\t6\t-\tstrict\n"
    "TIME_CRITICAL\tSCHED_FIFO\t7\t-\tstrict\n";

Model ModelOf(const char* text) {
  std::istringstream in(text);
  Model model;
  ParseError error;
  EXPECT_TRUE(ParseModel(in, model, error)) << error.message;
  return model;
}

// An interval of the levels on these processors (-1: not runnable).
struct Span {
  std::vector<int> cpu;
  double seconds;
};

// A run sampled interval by interval: in each, every processor's second
// dealt out among the levels on it by their weights, as the kernel would.
RunSample SampledRun(const std::vector<Span>& spans, bool byWeight = true) {
  RunSample sample;
  sample.taken = true;
  sample.period = 0.003;
  sample.samplerCpu = 7;
  sample.samples = 2;
  for (int rank = 0; rank < kLevels; ++rank) {
    sample.levels[rank].placed =
        rank == 0 ? IdleThread() : FairThread(kRootNices[rank]);
    sample.levels[rank].onCpu.assign(4, 0.0);
  }
  for (const Span& span : spans) {
    PlacementInterval interval;
    interval.cpu = span.cpu;
    for (int rank = 0; rank < kLevels; ++rank) {
      // By weight, or (byWeight false) evenly, as no kernel would.
      const auto weight = [&](int level) {
        return byWeight ? WeightOf(level) : 1.0;
      };
      double together = 0;
      for (int other = 0; other < kLevels; ++other) {
        if (span.cpu[other] == span.cpu[rank]) together += weight(other);
      }
      const double seconds =
          span.cpu[rank] < 0 ? 0 : span.seconds * weight(rank) / together;
      interval.seconds.push_back(seconds);
      sample.levels[rank].run += seconds;
      if (span.cpu[rank] >= 0)
        sample.levels[rank].onCpu[span.cpu[rank]] += seconds;
    }
    sample.intervals.push_back(interval);
    sample.intervalSeconds.push_back(span.seconds);
  }
  return sample;
}

// By rank: IDLE to ABOVE_NORMAL on 0, HIGHEST and TIME_CRITICAL on 1.
const std::vector<int> kFiveTwo = {0, 0, 0, 0, 0, 1, 1};
// IDLE to NORMAL on 0, the rest on 1.
const std::vector<int> kFourThree = {0, 0, 0, 0, 1, 1, 1};
// Five and two again, other levels: NORMAL and HIGHEST apart.
const std::vector<int> kFiveTwoOther = {0, 0, 0, 1, 0, 1, 0};
const std::vector<int> kAllOnOne(kLevels, 0);

struct SplitCase {
  const char* name;
  std::vector<Span> spans;
  std::string split;
  double splitShare;
  std::string groups;  // runs.tsv's split_levels
  double groupsShare;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Splits : public ::testing::TestWithParam<SplitCase> {};

// A run's split is its commonest by count over the time sampled; its
// grouping the commonest of that split's, whichever processor held which;
// runs.tsv gives both and their parts of the run.
TEST_P(Splits, OfARunAreItsCommonestByTime) {
  const SplitCase& c = GetParam();
  const RunSample sample = SampledRun(c.spans);
  const RunSplit split = SplitOfRun(sample);
  ASSERT_TRUE(split.known);
  EXPECT_EQ(split.split, c.split);
  EXPECT_NEAR(split.splitShare, c.splitShare, 1e-9);
  EXPECT_EQ(GroupsText(split.groups), c.groups);
  EXPECT_NEAR(split.groupsShare, c.groupsShare, 1e-9);

  const RunsColumns& columns = RunsTsvColumns();
  TableRow row(columns.table);
  SetSampleFields(row, sample, nullptr, 2);
  EXPECT_EQ(row.Field(columns.split.split), c.split);
  char share[32];
  std::snprintf(share, sizeof share, "%.1f", c.splitShare);
  EXPECT_EQ(row.Field(columns.split.share), share);
  EXPECT_EQ(row.Field(columns.split.levels), c.groups);
  std::snprintf(share, sizeof share, "%.1f", c.groupsShare);
  EXPECT_EQ(row.Field(columns.split.levelsShare), share);
  // The placement string keeps its place, commonest first.
  EXPECT_NE(row.Field(columns.placement), "-");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Splits,
    ::testing::Values(
        SplitCase{"AllOnOne",
                  {{kAllOnOne, 1.0}},
                  "7",
                  100,
                  "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL+HIGHEST+"
                  "TIME_CRITICAL",
                  100},
        SplitCase{"FiveTwoMostly",
                  {{kFourThree, 0.4}, {kFiveTwo, 0.6}},
                  "5+2",
                  60,
                  "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL|HIGHEST+"
                  "TIME_CRITICAL",
                  60},
        // 5+2 in two groupings (0.35 and 0.25 s) outweighs 4+3's 0.4 s.
        SplitCase{"SplitOverTwoGroupings",
                  {{kFiveTwoOther, 0.25}, {kFourThree, 0.4}, {kFiveTwo, 0.35}},
                  "5+2",
                  60,
                  "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL|HIGHEST+"
                  "TIME_CRITICAL",
                  35},
        // The same levels together on the other processors: one grouping.
        SplitCase{"ProcessorsSwapped",
                  {{kFourThree, 0.5}, {{1, 1, 1, 1, 0, 0, 0}, 0.5}},
                  "4+3",
                  100,
                  "IDLE+LOWEST+BELOW_NORMAL+NORMAL|ABOVE_NORMAL+HIGHEST+"
                  "TIME_CRITICAL",
                  100},
        // A level not runnable is on no processor: six levels split.
        SplitCase{"ALevelNotRunnable",
                  {{{-1, 0, 0, 0, 0, 1, 1}, 1.0}},
                  "4+2",
                  100,
                  "LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL|HIGHEST+"
                  "TIME_CRITICAL",
                  100}),
    CaseName());

TEST(Splits, AreNotKnownOfARunNotSampledOrNotMeasured) {
  EXPECT_FALSE(SplitOfRun(RunSample()).known);
  RunSample failed = SampledRun({{kFiveTwo, 1.0}});
  failed.failure = "3 threads beside the main one";
  EXPECT_FALSE(SplitOfRun(failed).known);
  RunSample idle = SampledRun({{kFiveTwo, 1.0}});
  for (SampledLevel& level : idle.levels) level.run = 0.0001;
  EXPECT_FALSE(SplitOfRun(idle).known);
}

// Tallies that rise strictly unless told, near what two processors give.
std::array<std::int64_t, kLevels> Tallies(int offset = 0) {
  std::array<std::int64_t, kLevels> tallies = {200,   2700,  4300, 6700,
                                               10300, 16200, 25100};
  for (std::int64_t& tally : tallies) tally += offset;
  return tallies;
}

RunOutcome ReadRun(int run, const std::array<std::int64_t, kLevels>& tallies,
                   RunSample sample = RunSample()) {
  RunOutcome outcome;
  outcome.run = run;
  outcome.reportName = "reports/p-" + std::to_string(run) + ".txt";
  outcome.readable = true;
  outcome.report = TalliesOf(tallies);
  outcome.sample = std::move(sample);
  return outcome;
}

RunOutcome FailedRun(int run) {
  RunOutcome outcome;
  outcome.run = run;
  outcome.reportName = "reports/p-" + std::to_string(run) + ".txt";
  outcome.fault = "exit status 3";
  return outcome;
}

SetupResult SetupOf(int processors, std::vector<RunOutcome> outcomes,
                    const char* model = kRootModel) {
  SetupResult result;
  result.setup.processors = processors;
  for (int cpu = 0; cpu < processors; ++cpu) result.setup.cpus.push_back(cpu);
  result.setup.policyName = "other";
  result.setup.account.name = result.setup.account.fileName = "root";
  result.ran = true;
  if (model != nullptr) {
    result.hasModel = true;
    result.model = ModelOf(model);
  }
  for (const RunOutcome& outcome : outcomes) {
    if (outcome.readable) AddToSummary(result.summary, outcome.report);
  }
  result.outcomes = std::move(outcomes);
  return result;
}

// Three runs of 5+2 and two of 4+3, the first rising strictly only.
SetupResult TwoPlacements() {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 5; ++run) {
    std::array<std::int64_t, kLevels> tallies = Tallies(run);
    if (run > 1) std::swap(tallies[4], tallies[5]);
    outcomes.push_back(ReadRun(
        run, tallies, SampledRun({{run <= 3 ? kFiveTwo : kFourThree, 1.0}})));
  }
  return SetupOf(2, outcomes);
}

TEST(Splits, OfASetupAreCountedCommonestFirstWithTheLevelsTogether) {
  const SetupSplits splits = SplitsOfSetup(TwoPlacements());
  EXPECT_EQ(splits.known, 5);
  EXPECT_EQ(splits.unknown, 0);
  ASSERT_EQ(splits.splits.size(), 2u);
  EXPECT_EQ(splits.splits[0].split, "5+2");
  EXPECT_EQ(splits.splits[0].runs, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(splits.splits[1].split, "4+3");
  EXPECT_EQ(splits.splits[1].runs, (std::vector<int>{4, 5}));
  EXPECT_EQ(splits.splits[0].rose, 1);
  EXPECT_EQ(splits.splits[1].rose, 0);
  // Under each split each level's processor time is what the weights
  // give it there: the runs were made so.
  for (const SplitRuns& split : splits.splits) {
    for (int rank = 0; rank < kLevels; ++rank) {
      EXPECT_NEAR(split.levels[rank].cpu, split.levels[rank].model, 1e-9);
    }
  }
  // HIGHEST and TIME_CRITICAL in every run; ABOVE_NORMAL with them in 2.
  ASSERT_EQ(splits.pairs.size(), 21u);
  for (const LevelPair& pair : splits.pairs) {
    const bool always = (pair.high <= 3) || (pair.low == 5 && pair.high == 6);
    const bool twice = pair.low == 4 && pair.high >= 5;
    const bool thrice = pair.low <= 3 && pair.high == 4;
    SCOPED_TRACE(std::to_string(pair.low) + "+" + std::to_string(pair.high));
    EXPECT_NEAR(pair.share, always ? 100 : twice ? 40 : thrice ? 60 : 0, 1e-9);
    EXPECT_EQ(pair.runs, always ? 5 : twice ? 2 : thrice ? 3 : 0);
  }
  for (std::size_t at = 1; at < splits.pairs.size(); ++at) {
    EXPECT_GE(splits.pairs[at - 1].share, splits.pairs[at].share);
  }
}

// summary.tsv's fields by its header's names, for its second line.
std::map<std::string, std::string> SummaryFields(const SetupResult& result) {
  std::istringstream in(SummaryTsvOfLab({result}));
  std::string header, row;
  std::getline(in, header);
  std::getline(in, row);
  std::istringstream names(header), fields(row);
  std::map<std::string, std::string> byName;
  for (std::string name, field;
       std::getline(names, name, '\t') && std::getline(fields, field, '\t');) {
    byName[name] = field;
  }
  return byName;
}

// Six runs of 5+2 with the same levels together, one of them far outside
// in TIME_CRITICAL; one of 4+3 and one of 5+2 with other levels together,
// whose TIME_CRITICAL each is its placement's own: only the first is
// named, for the split by count alone is not the placement.
TEST(Outliers, AreJudgedWithinARunsOwnPlacement) {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 8; ++run) {
    std::array<std::int64_t, kLevels> tallies = Tallies(3 * run);
    if (run == 2) tallies[6] = 40000;
    if (run >= 7) tallies[6] = 18000 + run;
    const std::vector<int>& cpu = run < 7    ? kFiveTwo
                                  : run == 7 ? kFourThree
                                             : kFiveTwoOther;
    outcomes.push_back(ReadRun(run, tallies, SampledRun({{cpu, 1.0}})));
  }
  std::vector<SetupResult> results = {SetupOf(2, outcomes)};
  MarkOutliers(results);
  EXPECT_EQ(FiguresOfSetup(results[0]).outliers,
            std::vector<std::string>{"run 2 TIME_CRITICAL 40000"});
  // On one processor there is one placement: of runs 1 to 7, run 7 is
  // judged with the rest.
  results[0].outcomes.pop_back();
  results[0].setup.processors = 1;
  MarkOutliers(results);
  EXPECT_EQ(FiguresOfSetup(results[0]).outliers,
            (std::vector<std::string>{"run 2 TIME_CRITICAL 40000",
                                      "run 7 TIME_CRITICAL 18007"}));
}

// The entries the weights give each level of one processor in a full log.
std::array<std::int64_t, kLevels> Predicted(double lowestBy) {
  double all = 0;
  for (int rank = 0; rank < kLevels; ++rank) all += WeightOf(rank);
  std::array<std::int64_t, kLevels> tallies{};
  for (int rank = 0; rank < kLevels; ++rank) {
    tallies[rank] = std::llround(65535 * WeightOf(rank) / all);
  }
  tallies[0] = 229;
  tallies[1] = std::llround(tallies[1] * lowestBy);
  return tallies;
}

SetupResult OneProcessor() {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 5; ++run) {
    outcomes.push_back(ReadRun(run, Predicted(1.05)));
  }
  return SetupOf(1, outcomes);
}

// Of four runs, two with LOWEST at IDLE's tally and one with NORMAL
// below BELOW_NORMAL.
SetupResult OrderBroken() {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 4; ++run) {
    std::array<std::int64_t, kLevels> tallies = Predicted(1);
    if (run <= 2) tallies[1] = tallies[0];
    if (run == 4) std::swap(tallies[2], tallies[3]);
    outcomes.push_back(ReadRun(run, tallies));
  }
  return SetupOf(1, outcomes);
}

SetupResult WithAFailedRun() {
  return SetupOf(1, {ReadRun(1, Predicted(1)), FailedRun(2),
                     ReadRun(3, Predicted(1)), ReadRun(4, Predicted(1))});
}

SetupResult Realtime() {
  // Strict: the highest first, the lower ones after it, rising.
  SetupResult result = SetupOf(1,
                               {ReadRun(1, {10, 20, 30, 40, 50, 60, 65325}),
                                ReadRun(2, {11, 21, 31, 41, 51, 61, 65319})},
                               kFifoModel);
  result.setup.policyName = "fifo";
  result.setup.policy = PolicyOfWord("fifo")->value;
  result.setup.setPolicy = true;
  return result;
}

// Three runs of 5+2, the last shared evenly within each processor.
SetupResult WeightsMissedInOne() {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 3; ++run) {
    outcomes.push_back(
        ReadRun(run, Tallies(run), SampledRun({{kFiveTwo, 1.0}}, run < 3)));
  }
  return SetupOf(2, outcomes);
}

// Under fifo the first level made took the processor to the end: in both
// runs ABOVE_NORMAL made every entry.
SetupResult RealtimeOneTookAll() {
  SetupResult result = Realtime();
  for (RunOutcome& outcome : result.outcomes) {
    outcome.report = TalliesOf({0, 0, 0, 0, 65535, 0, 0});
  }
  result.summary = TallySummary();
  for (const RunOutcome& outcome : result.outcomes) {
    AddToSummary(result.summary, outcome.report);
  }
  return result;
}

// On four processors the evenest placement gives TIME_CRITICAL and
// HIGHEST a processor each, a quarter of the time each, level, and the
// rest 3+655+1024 and 423+1586 (the squares of the loads least).
SetupResult FourProcessors() {
  return SetupOf(
      4, {ReadRun(1, Tallies(), SampledRun({{{0, 0, 1, 1, 2, 2, 3}, 1.0}}))});
}

// Two processors asked for, the balancer kept all seven on one in two of
// three runs: no split at all, and said so.
SetupResult MostlyOnOne() {
  return SetupOf(2, {ReadRun(1, Tallies(), SampledRun({{kAllOnOne, 1.0}})),
                     ReadRun(2, Tallies(1), SampledRun({{kFiveTwo, 1.0}})),
                     ReadRun(3, Tallies(2), SampledRun({{kAllOnOne, 1.0}}))});
}

SetupResult NoneRead() {
  SetupResult result = SetupOf(2, {FailedRun(1), FailedRun(2)});
  return result;
}

SetupResult NotSampled() {
  return SetupOf(2, {ReadRun(1, Tallies()), ReadRun(2, Tallies(1))});
}

SetupResult Skipped() {
  SetupResult result = SetupOf(8192, {}, nullptr);
  result.ran = false;
  result.setup.skipped = "the lab may run on only 15 processors, not 8192";
  return result;
}

SetupResult NotRun() {
  SetupResult result = SetupOf(1, {}, nullptr);
  result.ran = false;
  return result;
}

TEST(Splits, OfASetupAreInSummaryTsv) {
  const std::map<std::string, std::string> two = SummaryFields(TwoPlacements());
  EXPECT_EQ(two.at("splits"), "5+2:3:1,4+3:2:0");
  EXPECT_EQ(two.at("together"), "IDLE+LOWEST:100.0");
  const std::map<std::string, std::string> one = SummaryFields(OneProcessor());
  EXPECT_EQ(one.at("splits"), "-");
  EXPECT_EQ(one.at("together"), "-");
  EXPECT_EQ(SummaryFields(NotSampled()).at("splits"), "-");
}

// Clopper-Pearson's lower end for k = n, in whole per cent rounded down:
// 0.025 ^ (1 / n).
std::string AllRoseFrom(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f",
                std::floor(100 * std::pow(0.025, 1.0 / n)));
  return text;
}

struct VerdictCase {
  const char* name;
  SetupResult (*make)();
  std::vector<std::string> says;   // in this order
  std::vector<std::string> never;  // nowhere
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, SaysWhatTheSetupCameTo) {
  const VerdictCase& c = GetParam();
  std::string text;
  for (const std::string& sentence : VerdictOfSetup(c.make())) {
    text += sentence + " ";
  }
  std::size_t from = 0;
  for (const std::string& expected : c.says) {
    const std::size_t at = text.find(expected, from);
    EXPECT_NE(at, std::string::npos) << expected << "\nin: " << text;
    if (at != std::string::npos) from = at + expected.size();
  }
  for (const std::string& absent : c.never) {
    EXPECT_EQ(text.find(absent), std::string::npos)
        << absent << "\nin: " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, Verdict,
    ::testing::Values(
        VerdictCase{
            "OneProcessor",
            OneProcessor,
            {"Rose strictly in 5 of 5 runs read (" + AllRoseFrom(5) +
                 "-100%, Clopper-Pearson 95 %).",
             "Each fair level's median within 5.0 % of what the weights give "
             "(the furthest LOWEST, +5.0 %).",
             "IDLE 229 entries where weight 3 gives 20 (its turns, not its "
             "weight: see docs/linux-levels.md)."},
            {"failed", "balancer", "real-time", "order broke"}},
        VerdictCase{
            "TwoProcessorsTwoPlacements",
            TwoPlacements,
            {"Rose strictly in 1 of 5 runs read (0-",
             "Where the order broke: HIGHEST not above ABOVE_NORMAL in 4 "
             "runs.",
             "The balancer split the levels 5+2 in 3 runs and 4+3 in 2 (each "
             "run's commonest split, 100 % of a run's time in it, median). "
             "Of the runs of 5+2, 1 of 3 rose strictly; of 4+3, 0 of 2.",
             "The same levels together, "
             "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL | "
             "HIGHEST+TIME_CRITICAL, in 3 of 5 runs.",
             "Most often on one processor: IDLE+LOWEST 100 % of the time (most "
             "of the run in 5 of 5)",
             "Within each processor the weights held: every fair level within "
             "0.0 points of its processor time in every run.",
             "A perfect balancer (the weights spread over the 2 processors as "
             "evenly as whole threads allow) would put "
             "IDLE+LOWEST+BELOW_NORMAL+TIME_CRITICAL | "
             "NORMAL+ABOVE_NORMAL+HIGHEST (4+3) and give IDLE ",
             "and the order would then rise strictly."},
            {"failed", "Each fair level's median", "not known"}},
        VerdictCase{
            "OrderBrokenOnOne",
            OrderBroken,
            {"Rose strictly in 1 of 4 runs read (0-",
             "Where the order broke: LOWEST not above IDLE in 2 runs and "
             "NORMAL not above BELOW_NORMAL in 1.",
             "IDLE 229 entries"},
            {"balancer", "HIGHEST not"}},
        VerdictCase{"WeightsMissedInOneRun",
                    WeightsMissedInOne,
                    {"The balancer split the levels 5+2 in 3 runs",
                     "The same levels together, "
                     "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL | "
                     "HIGHEST+TIME_CRITICAL, in 3 of 3 runs.",
                     "Within each processor the weights held to 1 point of "
                     "each fair level's processor time in 2 of 3 runs (the "
                     "furthest "},
                    {"in every run", "Of the runs of"}},
        VerdictCase{"AFailedRun",
                    WithAFailedRun,
                    {"Rose strictly in 3 of 3 runs read (" + AllRoseFrom(3) +
                         "-100%, Clopper-Pearson 95 %); 1 of 4 runs failed, "
                         "the first reports/p-2.txt: exit status 3.",
                     "Each fair level's median within "},
                    {"balancer"}},
        VerdictCase{"Realtime",
                    Realtime,
                    {"Rose strictly in 2 of 2 runs read",
                     "Under fifo the levels are real-time priorities, strict "
                     "rather than shared: the weights do not apply."},
                    {"Each fair level", "IDLE 1", "weight 3"}},
        VerdictCase{"RealtimeOneLevelTookAll",
                    RealtimeOneTookAll,
                    {"Rose strictly in 0 of 2 runs read (0-",
                     "One level made every entry: ABOVE_NORMAL in 2 runs.",
                     "Under fifo the levels are real-time priorities"},
                    {"order broke", "Each fair level"}},
        VerdictCase{
            "FourProcessors",
            FourProcessors,
            {"The balancer split the levels 2+2+2+1 in 1 run",
             "would put IDLE+BELOW_NORMAL+NORMAL | LOWEST+ABOVE_NORMAL | "
             "HIGHEST | TIME_CRITICAL (3+2+1+1)",
             "and the order would then not rise strictly (HIGHEST "
             "level with TIME_CRITICAL)."},
            {"rise strictly.", "The same levels together"}},
        VerdictCase{"MostlyOnOneProcessor",
                    MostlyOnOne,
                    {"The balancer split the levels all 7 on one processor in "
                     "2 runs and 5+2 in 1 (",
                     "Of the runs of all 7 on one processor, 2 of 2 rose "
                     "strictly; of 5+2, 1 of 1.",
                     "The same levels together, "
                     "IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL+HIGHEST+"
                     "TIME_CRITICAL, in 2 of 3 runs."},
                    {"order broke", "runs of 7"}},
        VerdictCase{"NoRunRead",
                    NoneRead,
                    {"No run was read; 2 of 2 runs failed, the first "
                     "reports/p-1.txt: exit status 3."},
                    {"Rose strictly in", "balancer"}},
        VerdictCase{"NotSampled",
                    NotSampled,
                    {"Rose strictly in 2 of 2 runs read",
                     "Where the levels ran is not known: no run read was "
                     "sampled."},
                    {"The balancer split"}},
        VerdictCase{"Skipped",
                    Skipped,
                    {"Skipped: the lab may run on only 15 processors, not "
                     "8192."},
                    {"Rose"}},
        VerdictCase{"NotRun",
                    NotRun,
                    {"Not run: the lab was stopped before it."},
                    {"Rose"}}),
    CaseName());

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every set-up above, and one whose account's name is longer than a line.
std::vector<SetupResult> AllSetups() {
  std::vector<SetupResult> results = {
      OneProcessor(), TwoPlacements(), WithAFailedRun(), Realtime(),
      NoneRead(),     NotSampled(),    Skipped(),        NotRun()};
  SetupResult longName = WithAFailedRun();
  longName.setup.account.fileName = std::string(140, 'a');
  longName.outcomes[1].fault = "exit status 3 " + std::string(120, 'b');
  longName.outcomes[1].reportName =
      "reports/" + longName.setup.Name() + "-2.txt";
  results.push_back(longName);
  MarkOutliers(results);
  return results;
}

TEST(Verdicts, AreLinesOf99ColumnsWithTheWarningsBelow) {
  const std::vector<SetupResult> results = AllSetups();
  const std::string plain = VerdictsText(results, {});
  const std::vector<std::string> lines = LinesOf(plain);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kVerdictsTitle);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 99u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  // A paragraph per set-up, under its name.
  for (const SetupResult& result : results) {
    EXPECT_NE(plain.find("\n\n" + result.setup.Name().substr(0, 60)),
              std::string::npos)
        << result.setup.Name();
  }
  EXPECT_EQ(plain.find("warnings:"), std::string::npos);
  const std::string warned =
      VerdictsText(results, {"steal 12 % of the run's processor time",
                             "a line with a \x1b[31m in it"});
  EXPECT_EQ(warned.substr(0, plain.size()), plain);
  EXPECT_EQ(warned.substr(plain.size()),
            "\nwarnings:\n  steal 12 % of the run's processor time\n"
            "  a line with a \\x1b[31m in it\n");
}

struct WrapCase {
  const char* name;
  std::string text;
  std::size_t width;
  std::string wrapped;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// Lines broken at spaces, led by "> " and then "- ", none longer than
// the width.
TEST_P(Wrapping, BreaksAtSpacesWithinTheWidth) {
  const WrapCase& c = GetParam();
  const std::string wrapped = Wrapped(c.text, c.width, "> ", "- ");
  EXPECT_EQ(wrapped, c.wrapped);
  for (const std::string& line : LinesOf(wrapped)) {
    EXPECT_LE(line.size(), c.width) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    ::testing::Values(
        WrapCase{"Empty", "", 10, ">\n"},
        WrapCase{"FitsExactly", "abc defgh", 11, "> abc defgh\n"},
        // "42" would end the first line; its sign goes with it.
        WrapCase{"AFigureKeepsItsUnit", "aa bb 42 % cc", 10,
                 "> aa bb\n- 42 % cc\n"},
        WrapCase{"OneOver", "abc defghi", 11, "> abc\n- defghi\n"},
        WrapCase{"SpacesRunTogether", "a   b  ", 10, "> a b\n"},
        WrapCase{"AWordLongerThanALine", "abcdefghijklmnop", 8,
                 "> abcdef\n- ghijkl\n- mnop\n"},
        WrapCase{"UTF8CutBetweenCharacters", "\u00e9\u00e9\u00e9\u00e9", 7,
                 "> \u00e9\u00e9\n- \u00e9\u00e9\n"}),
    CaseName());

// What the lab writes, --summary takes as its own: an account's name of
// UTF-8 longer than a line is cut between its characters, never inside
// one, and every other line holds nothing that needs escaping.
TEST(Verdicts, AreTakenBackAsTheLabsOwnSummary) {
  std::vector<SetupResult> results = AllSetups();
  SetupResult utf8 = OneProcessor();
  utf8.setup.account.fileName.clear();
  for (int at = 0; at < 70; ++at) utf8.setup.account.fileName += "\u00e9";
  results.push_back(utf8);
  const std::string text = VerdictsText(
      results, {"a warning of \u00e9" + std::string(120, 'x') + "\u00e9"});
  EXPECT_EQ(SummaryTextFault(text), "") << text;
  for (const std::string& line : LinesOf(text)) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  // And a text the lab never writes is refused, line by line.
  EXPECT_NE(SummaryTextFault(text + "\x1b[2J\n"), "");
  EXPECT_NE(SummaryTextFault(text + std::string(100, 'x') + "\n"), "");
  EXPECT_NE(SummaryTextFault(text.substr(0, text.size() - 1)), "");
  EXPECT_NE(SummaryTextFault(text.substr(1)), "");
}

TEST(SummaryTable, FitsNinetyNineColumnsWithTheSpreadBesideEachMedian) {
  const std::vector<SetupResult> results = AllSetups();
  const std::string table = SummaryTable(results);
  const std::vector<std::string> lines = LinesOf(table);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  // The name longer than a line, cut; the least and greatest of each
  // level under the medians of a set-up read.
  EXPECT_NE(table.find(std::string(80, 'a') + "..."), std::string::npos)
      << table;
  std::size_t spreads = 0;
  for (std::size_t at = 0; at + 1 < lines.size(); ++at) {
    if (lines[at].rfind("  least ", 0) != 0) continue;
    ++spreads;
    EXPECT_EQ(lines[at + 1].rfind("  greatest ", 0), 0u) << lines[at + 1];
  }
  // Every set-up with a run read: all but NoRunRead, Skipped and NotRun.
  EXPECT_EQ(spreads, 6u) << table;
  // The realtime set-up's least and greatest, column by column.
  EXPECT_NE(table.find(" 10     20     30     40     50      60    65319\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find(" 11     21     31     41     51      61    65325\n"),
            std::string::npos)
      << table;
}

// The placement section of these results, as the lab prints it.
std::string PlacementSectionOf(const std::vector<SetupResult>& results) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return "";
  PrintPlacementSection(results, out);
  std::fclose(out);
  std::string section(text, size);
  std::free(text);
  return section;
}

TEST(PlacementSection, TellsTheSplitsTheRunsAndTheWeightsUnderEach) {
  const std::string section = PlacementSectionOf({TwoPlacements()});
  for (const std::string& line : LinesOf(section)) {
    EXPECT_LE(line.size(), 99u) << line;
  }
  const std::string text = Unwrapped(section, 4);
  for (const std::string& expected :
       {std::string("  splits, each run's commonest: 5+2 in 3 runs (for 100 % "
                    "of each, median; 1 rose strictly), 4+3 in 2 runs (for "
                    "100 % of each, median; 0 rose strictly)\n"),
        std::string("  most often on one processor: IDLE+LOWEST 100 % of the "
                    "time (most of the run in 5 of 5), "),
        std::string("  run 1: 5+2 for 100 % of the run; its commonest "
                    "grouping IDLE+LOWEST+BELOW_NORMAL+NORMAL+ABOVE_NORMAL | "
                    "HIGHEST+TIME_CRITICAL (100 %)\n"),
        std::string("  run 5: 4+3 for 100 % of the run; its commonest "
                    "grouping IDLE+LOWEST+BELOW_NORMAL+NORMAL | "
                    "ABOVE_NORMAL+HIGHEST+TIME_CRITICAL (100 %)\n"),
        std::string("5+2 (3 runs)"), std::string("4+3 (2 runs)")}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n"
                                                      << text;
  }
  // Per split and level: its time, the weights' share there, its tally;
  // the runs were made so that the first two agree.
  std::size_t rows = 0;
  for (const std::string& line : LinesOf(section)) {
    std::istringstream in(line);
    std::string level;
    double cpu[2], weights[2], tally[2];
    if (!(in >> level >> cpu[0] >> weights[0] >> tally[0] >> cpu[1] >>
          weights[1] >> tally[1])) {
      continue;
    }
    ++rows;
    for (int split = 0; split < 2; ++split) {
      EXPECT_NEAR(cpu[split], weights[split], 0.011) << line;
    }
  }
  EXPECT_EQ(rows, static_cast<std::size_t>(kLevels)) << section;
}

TEST(PlacementSection, TellsTenRunsAndLeavesTheRestToRunsTsv) {
  std::vector<RunOutcome> outcomes;
  for (int run = 1; run <= 12; ++run) {
    outcomes.push_back(ReadRun(run, Tallies(run), SampledRun({{kFiveTwo, 1}})));
  }
  const std::string two = PlacementSectionOf({SetupOf(2, outcomes)});
  EXPECT_NE(two.find("  run 10: "), std::string::npos) << two;
  EXPECT_EQ(two.find("  run 11: "), std::string::npos) << two;
  EXPECT_NE(two.find("  and 2 runs more: runs.tsv's split columns\n"),
            std::string::npos)
      << two;
  // On one processor no split is told: there is none.
  const std::string one = PlacementSectionOf({SetupOf(1, outcomes)});
  EXPECT_NE(one.find("processor time beside the placement model"),
            std::string::npos);
  EXPECT_EQ(one.find("splits,"), std::string::npos) << one;
  EXPECT_EQ(one.find("  run 1: "), std::string::npos) << one;
}

}  // namespace
