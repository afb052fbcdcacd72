// SPDX-License-Identifier: MIT
#include "results/verdict.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/hierarchy.h"
#include "model/linux_policies.h"
#include "model/placement.h"
#include "model/prediction.h"
#include "results/beside_model.h"
#include "results/placement_figures.h"
#include "results/words.h"
#include "stats/stats.h"
#include "tally/tally.h"
#include "text/escape.h"

namespace {

// The pairs of levels a verdict names as sharing a processor most.
constexpr std::size_t kPairsNamed = 3;

std::string Runs(std::int64_t count) {
  return Count(count) + (count == 1 ? " run" : " runs");
}

std::string Percent(double value) { return Format("%.0f", value) + " %"; }

// "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (at > 0) text += at + 1 == items.size() ? " and " : ", ";
    text += items[at];
  }
  return text;
}

// Whether the levels of the set-up are real-time priorities: by its model
// where it has one, else by its policy.
bool Realtime(const SetupResult& result) {
  if (result.hasModel) {
    for (const LevelModel& level : result.model) {
      if (level.made && level.thread.kind == PolicyKind::kRealtime) return true;
    }
    return false;
  }
  const LinuxPolicy* policy = PolicyOfValue(result.setup.policy);
  return policy != nullptr && policy->kind == PolicyKind::kRealtime;
}

// How often the runs rose, and what failed.
std::string RoseSentence(const SetupResult& result,
                         const SetupFigures& figures) {
  std::string text;
  if (figures.read == 0) {
    text = "No run was read";
  } else {
    text = "Rose strictly in " + Count(figures.rose) + " of " +
           Runs(figures.read) + " read (" +
           RosePercents(figures.rose, figures.read) + ", " + kRoseInterval +
           ")";
  }
  if (figures.failed > 0) {
    const std::int64_t all = static_cast<std::int64_t>(result.outcomes.size());
    text += "; " + Count(figures.failed) + " of " + Runs(all) + " failed";
    if (figures.notMeasured > 0) {
      text += " (" + Count(figures.notMeasured) + " not measured)";
    }
    for (const RunOutcome& outcome : result.outcomes) {
      if (outcome.fault.empty()) continue;
      text += ", the first " + EscapeText(outcome.reportName) + ": " +
              EscapeText(outcome.fault);
      break;
    }
  } else if (result.outcomes.empty()) {
    text += ": none finished";
  }
  return text + ".";
}

// Where the runs read did not rise: between which neighbouring levels the
// order broke, and in how many runs, the most first; or, where every run
// that did not rise had one level make every entry (a real-time level that
// held its processor to the end), which level, for the order then broke
// everywhere else.
std::string BreaksSentence(const SetupResult& result) {
  std::array<std::int64_t, WORKER_COUNT> broke{}, alone{};
  std::int64_t notRising = 0, oneMadeAll = 0;
  for (const RunOutcome& outcome : result.outcomes) {
    if (!outcome.readable) continue;
    const LevelTallies tallies = TalliesByLevel(outcome.report);
    for (int rank = 1; rank < WORKER_COUNT; ++rank) {
      broke[rank] += tallies[rank] <= tallies[rank - 1];
    }
    if (RoseStrictly(tallies)) continue;
    ++notRising;
    std::int64_t entries = 0;
    for (const std::int64_t tally : tallies) entries += tally;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (entries > 0 && tallies[rank] == entries) {
        ++alone[rank];
        ++oneMadeAll;
      }
    }
  }
  if (notRising > 0 && oneMadeAll == notRising) {
    std::vector<std::string> items;
    for (int rank = 0; rank < WORKER_COUNT; ++rank) {
      if (alone[rank] == 0) continue;
      items.push_back(std::string(RankName(rank)) + " in " +
                      (items.empty() ? Runs(alone[rank]) : Count(alone[rank])));
    }
    return "One level made every entry: " + Listed(items) + ".";
  }
  std::vector<int> ranks;
  for (int rank = 1; rank < WORKER_COUNT; ++rank) {
    if (broke[rank] > 0) ranks.push_back(rank);
  }
  if (ranks.empty()) return "";
  std::stable_sort(ranks.begin(), ranks.end(),
                   [&](int a, int b) { return broke[a] > broke[b]; });
  std::vector<std::string> items;
  for (const int rank : ranks) {
    items.push_back(std::string(RankName(rank)) + " not above " +
                    RankName(rank - 1) + " in " +
                    (items.empty() ? Runs(broke[rank]) : Count(broke[rank])));
  }
  return "Where the order broke: " + Listed(items) + ".";
}

// On one processor, the medians beside the weights' prediction: the
// greatest deviation of a fair level, and IDLE's entries beside its weight.
std::vector<std::string> OneProcessor(const SetupResult& result,
                                      const SetupFigures& figures) {
  if (!result.hasModel) {
    return {"No model to set them beside" +
            (result.modelFault.empty()
                 ? std::string(".")
                 : ": " + EscapeText(result.modelFault) + ".")};
  }
  std::vector<std::string> sentences;
  double most = -1;
  int worst = -1;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    const LevelRow& level = figures.levels[rank];
    if (result.model[rank].thread.kind != PolicyKind::kFair) continue;
    if (!level.hasDeviation) continue;
    if (std::fabs(level.deviation) > most) {
      most = std::fabs(level.deviation);
      worst = rank;
    }
  }
  if (worst >= 0) {
    sentences.push_back(
        "Each fair level's median within " + Format("%.1f", most) +
        " % of what the weights give (the furthest " + RankName(worst) + ", " +
        Format("%+.1f", figures.levels[worst].deviation) + " %).");
  }
  const LevelModel& idle = result.model[0];
  if (idle.made && idle.thread.kind == PolicyKind::kIdle &&
      figures.levels[0].predicted >= 0) {
    sentences.push_back(
        "IDLE " + Count(figures.levels[0].median) + " entries where weight " +
        Count(idle.thread.weight) + " gives " +
        Format("%.0f", figures.levels[0].predicted) +
        " (its turns, not its weight: see docs/linux-levels.md).");
  }
  return sentences;
}

// A split as the verdict says it: "5+2", and one of a single processor,
// which is no split at all, as "all 7 on one processor".
std::string SplitName(const std::string& split) {
  return split.find('+') == std::string::npos
             ? "all " + split + " on one processor"
             : split;
}

// "5+2 in 3 runs and 4+3 in 2".
std::string SplitsSentence(const SetupSplits& splits) {
  std::vector<std::string> items;
  std::vector<double> shares;
  for (const SplitRuns& split : splits.splits) {
    const std::int64_t runs = static_cast<std::int64_t>(split.runs.size());
    items.push_back(SplitName(split.split) + " in " +
                    (items.empty() ? Runs(runs) : Count(runs)));
  }
  for (const NumberedSplit& run : splits.runs) {
    shares.push_back(run.split.splitShare);
  }
  std::string text = "The balancer split the levels " + Listed(items) +
                     " (each run's commonest split, " +
                     Percent(Median(shares)) + " of a run's time in it, median";
  if (splits.unknown > 0) {
    text += "; " + Count(splits.unknown) + " not known";
  }
  text += ").";
  // Whether the order held under each split: the why of "rose strictly".
  if (splits.splits.size() > 1) {
    std::vector<std::string> rose;
    for (const SplitRuns& split : splits.splits) {
      rose.push_back((rose.empty() ? "Of the runs of " : "of ") +
                     SplitName(split.split) + ", " + Count(split.rose) +
                     " of " +
                     Count(static_cast<std::int64_t>(split.runs.size())) +
                     (rose.empty() ? " rose strictly" : ""));
    }
    std::string joined;
    for (std::size_t at = 0; at < rose.size(); ++at) {
      joined += (at ? "; " : "") + rose[at];
    }
    text += " " + joined + ".";
  }
  return text;
}

// The commonest grouping of the runs, where more than one run had it.
std::string SameGroupingSentence(const SetupSplits& splits) {
  std::map<std::vector<std::vector<int>>, std::int64_t> runsOf;
  for (const NumberedSplit& run : splits.runs) ++runsOf[run.split.groups];
  const std::vector<std::vector<int>>* most = nullptr;
  std::int64_t runs = 1;
  for (const auto& [groups, count] : runsOf) {
    if (count > runs) {
      runs = count;
      most = &groups;
    }
  }
  if (most == nullptr) return "";
  return "The same levels together, " + GroupsText(*most, " | ") + ", in " +
         Count(runs) + " of " + Runs(splits.known) + ".";
}

// The pairs that shared a processor most, for how much of the runs.
std::string PairsSentence(const SetupSplits& splits) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at < splits.pairs.size() && at < kPairsNamed; ++at) {
    const LevelPair& pair = splits.pairs[at];
    if (pair.share <= 0) break;
    items.push_back(std::string(RankName(pair.low)) + "+" +
                    RankName(pair.high) + " " + Percent(pair.share) +
                    " of the time (most of the run in " + Count(pair.runs) +
                    " of " + Count(splits.known) + ")");
  }
  if (items.empty()) return "No two levels shared a processor.";
  return "Most often on one processor: " + Listed(items) + ".";
}

// Within each processor, the placement model beside the processor time:
// the weights, or under real time the priorities, held where every level
// counted lay within 1 point of its processor time (SetupPlacement).
std::string WeightsHeldSentence(const SetupPlacement& placement,
                                bool realtime) {
  const std::string what = realtime ? "priorities" : "weights";
  const std::string levels = placement.fairOnly ? "fair level" : "level";
  const std::string most = Format("%.1f", placement.modelOffMost);
  if (placement.modelHeld == placement.counted) {
    return "Within each processor the " + what + " held: every " + levels +
           " within " + most + " points of its processor time in every run.";
  }
  return "Within each processor the " + what + " held to 1 point of each " +
         levels + "'s processor time in " + Count(placement.modelHeld) +
         " of " + Runs(placement.counted) + " (the furthest " + most +
         " points off).";
}

// The levels together on each processor of the balanced ideal, as runs.tsv
// writes a grouping, with its split: "IDLE+LOWEST | NORMAL (2+1)".
std::string IdealGroups(const Model& model, int processors) {
  std::vector<PlacedThread> threads;
  std::vector<int> rankOf;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (!model[rank].made) continue;
    threads.push_back(model[rank].thread);
    rankOf.push_back(rank);
  }
  const BalancedIdeal ideal = IdealPlacement(threads, processors);
  PlacementInterval whole;
  whole.cpu.assign(WORKER_COUNT, -1);
  for (std::size_t at = 0; at < ideal.cpu.size(); ++at) {
    whole.cpu[rankOf[at]] = ideal.cpu[at];
  }
  const std::vector<std::vector<int>> groups = GroupsOfInterval(whole);
  std::string split;
  for (const std::vector<int>& group : groups) {
    split += (split.empty() ? "" : "+") +
             Count(static_cast<std::int64_t>(group.size()));
  }
  return GroupsText(groups, " | ") + " (" + split + ")";
}

// What the weights give the levels spread as evenly as whole threads allow,
// and whether the order would then rise.
std::string PerfectSentence(const SetupResult& result) {
  const std::array<double, WORKER_COUNT> ideal =
      PredictedTallies(result.model, result.setup.processors);
  LevelTallies entries{};
  std::vector<std::string> items;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (ideal[rank] < 0) return "";
    entries[rank] = std::llround(ideal[rank]);
    items.push_back(std::string(RankName(rank)) + " " + Count(entries[rank]));
  }
  std::string text =
      "A perfect balancer (the weights spread over the " +
      Count(result.setup.processors) +
      " processors as evenly as whole threads allow) would put " +
      IdealGroups(result.model, result.setup.processors) + " and give " +
      Listed(items) + " entries, and the order would then ";
  if (RoseStrictly(entries)) return text + "rise strictly.";
  std::vector<std::string> breaks;
  for (int rank = 1; rank < WORKER_COUNT; ++rank) {
    if (entries[rank] > entries[rank - 1]) continue;
    breaks.push_back(
        std::string(RankName(rank - 1)) +
        (entries[rank] == entries[rank - 1] ? " level with " : " above ") +
        RankName(rank));
  }
  return text + "not rise strictly (" + Listed(breaks) + ").";
}

// On more than one processor: the splits, the pairs, the weights within
// each processor and the perfect balancer.
std::vector<std::string> MoreProcessors(const SetupResult& result,
                                        bool realtime) {
  std::vector<std::string> sentences;
  const SetupSplits splits = SplitsOfSetup(result);
  if (splits.known == 0) {
    const SetupPlacement placement = PlacementOfSetup(result);
    return {"Where the levels ran is not known: no run read was sampled" +
            (placement.firstFault.empty()
                 ? std::string(".")
                 : " (" + EscapeText(placement.firstFault) + ").")};
  }
  sentences.push_back(SplitsSentence(splits));
  if (const std::string same = SameGroupingSentence(splits); !same.empty()) {
    sentences.push_back(same);
  }
  sentences.push_back(PairsSentence(splits));
  const SetupPlacement placement = PlacementOfSetup(result);
  if (placement.counted > 0) {
    sentences.push_back(WeightsHeldSentence(placement, realtime));
  }
  if (!realtime && result.hasModel) {
    const std::string perfect = PerfectSentence(result);
    if (!perfect.empty()) sentences.push_back(perfect);
  }
  return sentences;
}

// An end wait shorter than this is the sampling's, not the kernel's.
constexpr double kEndWaitSaid = 0.05;
// A last level with less than this share of the end wait waited for turns.
constexpr double kWaitedBelow = 10.0;

// "one busy program in another session", "4 busy programs at nice 5 in a
// control group of weight 300".
std::string BesideWhat(const BesideEntry& beside) {
  std::string text = beside.count == 1 ? std::string("one busy program")
                                       : Count(beside.count) + " busy programs";
  if (beside.nice != 0) text += " at nice " + Count(beside.nice);
  if (beside.weight != 0) {
    text += " in a control group of weight " + Count(beside.weight);
  } else if (beside.session) {
    text += beside.count == 1 ? " in another session" : " in other sessions";
  } else {
    text += " in the lab's session";
  }
  return text;
}

// What the model rests on where the program and the busy programs are: one
// group ("the weights give"), autogroups of one weight, or groups by their
// weights.
std::string ModelGives(const Hierarchy& hierarchy) {
  if (hierarchy.tasks.size() <= WORKER_COUNT) return "the model gives";
  const int program = hierarchy.tasks.front().group;
  const int busy = hierarchy.tasks.back().group;
  if (program == busy) return "the weights give";
  const auto top = [&](int group) {
    while (group >= 0 && hierarchy.groups[group].parent >= 0) {
      group = hierarchy.groups[group].parent;
    }
    return group;
  };
  const int a = top(program), b = top(busy);
  if (a >= 0 && b >= 0 && hierarchy.groups[a].kind == GroupKind::kAutogroup &&
      hierarchy.groups[b].kind == GroupKind::kAutogroup &&
      hierarchy.groups[a].weight == hierarchy.groups[b].weight) {
    return "the model of autogroups sharing equally gives";
  }
  return "the model of the groups' weights gives";
}

// The medians of a set-up's runs beside busy programs: while all seven
// levels ran, over the whole run, the model's, and the end wait.
struct BesideMedians {
  int runs = 0;
  double program = 0, busy = 0, top = 0;
  double wholeProgram = 0, wholeBusy = 0;
  double modelProgram = 0, modelBusy = 0, modelTop = 0;
  double endWait = 0, endProgram = 0, endBusy = -1;
  int lastRank = -1;  // the commonest level left last; -1: none
  std::string gives;
  bool sameGroup = false;
  int autogroup = -1;  // in force in the first run counted; -1: not read
};

double Together(const std::vector<double>& shares) {
  double all = 0;
  for (const double share : shares) {
    if (share < 0) return -1;
    all += share;
  }
  return all;
}

BesideMedians MediansBeside(const SetupResult& result) {
  const Setup& setup = result.setup;
  const int top = WORKER_COUNT - 1;
  std::vector<double> program, busy, topShare, wholeProgram, wholeBusy,
      modelProgram, modelBusy, modelTop, endWait, endProgram, endBusy;
  std::array<int, WORKER_COUNT> last{};
  BesideMedians medians;
  for (const RunOutcome& outcome : result.outcomes) {
    const BesideShares got =
        MeasuredWhileAllRan(outcome.sample, setup.processors);
    const BesideShares whole = MeasuredBeside(outcome.sample, setup.processors);
    const BesideShares model =
        ModelledBeside(setup, outcome.sample, outcome.beside);
    const double busyTogether = Together(got.busy);
    if (!got.known || !whole.known || !model.known || busyTogether < 0 ||
        Together(whole.busy) < 0) {
      continue;
    }
    if (medians.gives.empty()) {
      const Hierarchy hierarchy =
          HierarchyOfRun(setup, outcome.sample, outcome.beside);
      medians.gives = ModelGives(hierarchy);
      medians.sameGroup = medians.gives == "the weights give";
      medians.autogroup = outcome.beside.autogroupEnabled;
    }
    program.push_back(got.program);
    busy.push_back(busyTogether);
    topShare.push_back(got.level[top]);
    wholeProgram.push_back(whole.program);
    wholeBusy.push_back(Together(whole.busy));
    modelProgram.push_back(model.program);
    modelBusy.push_back(Together(model.busy));
    modelTop.push_back(model.level[top]);
    const EndWait wait = MeasuredEndWait(outcome.sample, setup.processors);
    endWait.push_back(wait.seconds);
    if (wait.seconds > 0) endProgram.push_back(wait.program);
    if (wait.busy >= 0) endBusy.push_back(wait.busy);
    if (wait.lastRank >= 0) ++last[wait.lastRank];
  }
  medians.runs = static_cast<int>(program.size());
  if (medians.runs == 0) return medians;
  medians.program = Median(program);
  medians.busy = Median(busy);
  medians.top = Median(topShare);
  medians.wholeProgram = Median(wholeProgram);
  medians.wholeBusy = Median(wholeBusy);
  medians.modelProgram = Median(modelProgram);
  medians.modelBusy = Median(modelBusy);
  medians.modelTop = Median(modelTop);
  medians.endWait = Median(endWait);
  if (!endProgram.empty()) medians.endProgram = Median(endProgram);
  if (!endBusy.empty()) medians.endBusy = Median(endBusy);
  int most = 0;
  for (int rank = 0; rank < WORKER_COUNT; ++rank) {
    if (last[rank] > most) {
      most = last[rank];
      medians.lastRank = rank;
    }
  }
  return medians;
}

std::string Share(double value) { return Format("%.1f", value) + " %"; }

// Beside busy programs: where they were, the shares while all seven levels
// ran beside the model's, the whole run's where it differs, and the end
// wait that makes the difference.
std::string BesideSentence(const SetupResult& result, bool realtime) {
  const Setup& setup = result.setup;
  BesideMedians m = MediansBeside(result);
  // Real-time levels come before every fair task, whatever the weights.
  if (realtime) m.gives = "the model of real time before fair tasks gives";
  const bool one = setup.beside.count == 1;
  const std::string busy = one ? "the busy program" : "the busy programs";
  const std::string processors =
      setup.processors == 1 ? "the processor"
                            : "the " + Count(setup.processors) + " processors";
  std::string text = "Beside " + BesideWhat(setup.beside);
  if (m.runs == 0) {
    return text +
           ", the shares while all seven levels ran are not known: no run "
           "had samples with all seven at their settings.";
  }
  if (m.autogroup == 0) text += " with autogroup off";
  const int top = WORKER_COUNT - 1;
  // In one group the busy programs' share is the question; apart, the
  // program's.
  if (m.sameGroup) {
    text += ", while all seven levels ran " + busy + (one ? "" : " together") +
            " had " + Share(m.busy) + " of " + processors + " (" + m.gives +
            " " + Share(m.modelBusy) + ") and " + RankName(top) + " " +
            Share(m.top) + " (" + Share(m.modelTop) + ")";
  } else {
    text += ", while all seven levels ran the program had " + Share(m.program) +
            " of " + processors + " (" + m.gives + " " + Share(m.modelProgram) +
            "); its " + RankName(top) + " " + Share(m.top) +
            ", as the weights inside its part give (" + Share(m.modelTop) + ")";
  }
  const double measured = m.sameGroup ? m.busy : m.program;
  const double whole = m.sameGroup ? m.wholeBusy : m.wholeProgram;
  const bool waited = m.endWait >= kEndWaitSaid && m.lastRank >= 0;
  if (std::fabs(whole - measured) < 1 && !waited) return text + ".";
  text += "; over the whole run " + (m.sameGroup ? busy : "the program") +
          " had " + Percent(whole);
  if (!waited) return text + ".";
  const std::string alone = one ? " ran alone" : " ran";
  text += ": at the end " + std::string(RankName(m.lastRank)) +
          (m.endProgram < kWaitedBelow
               ? " waited " + Format("%.1f", m.endWait) +
                     " s for a turn while " + busy + alone
               : " ran on " + Format("%.1f", m.endWait) + " s after the " +
                     "others ended, with " + Share(m.endProgram) + " of it") +
          " (see docs/linux-levels.md).";
  return text;
}

}  // namespace

std::string Wrapped(const std::string& text, std::size_t width,
                    const std::string& first, const std::string& rest) {
  std::string out;
  std::string line = first;
  bool empty = true;  // no word on the line yet
  const auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line = rest;
    empty = true;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end;
    // A figure keeps its unit: "42 %" is never cut before the sign.
    while (at + 1 < text.size() && text[at] == ' ' && text[at + 1] == '%') {
      std::size_t unit = text.find(' ', at + 1);
      if (unit == std::string::npos) unit = text.size();
      word += text.substr(at, unit - at);
      at = unit;
    }
    if (!empty && line.size() + 1 + word.size() > width) flush();
    if (!empty) line += " ";
    // A word longer than a whole line, cut where the line ends, never
    // inside a character of UTF-8 (before a continuation byte).
    while (line.size() + word.size() > width && line.size() < width) {
      std::size_t room = width - line.size();
      while (room > 1 &&
             (static_cast<unsigned char>(word[room]) & 0xC0) == 0x80) {
        --room;
      }
      line += word.substr(0, room);
      word = word.substr(room);
      flush();
    }
    line += word;
    empty = false;
  }
  if (!empty || out.empty()) flush();
  return out;
}

std::vector<std::string> VerdictOfSetup(const SetupResult& result) {
  if (!result.setup.skipped.empty()) {
    return {"Skipped: " + EscapeText(result.setup.skipped) + "."};
  }
  if (!result.ran) return {"Not run: the lab was stopped before it."};
  const SetupFigures figures = FiguresOfSetup(result);
  std::vector<std::string> sentences = {RoseSentence(result, figures)};
  if (result.stopped) {
    sentences.push_back("Stopped: the run the stop ended is not counted.");
  }
  if (figures.read == 0) return sentences;
  if (const std::string breaks = BreaksSentence(result); !breaks.empty()) {
    sentences.push_back(breaks);
  }
  const bool realtime = Realtime(result);
  if (realtime) {
    sentences.push_back(
        "Under " + EscapeText(result.setup.policyName) +
        " the levels are real-time priorities, strict rather than shared: "
        "the weights do not apply.");
  }
  const std::vector<std::string> more =
      result.setup.processors == 1 ? (realtime ? std::vector<std::string>{}
                                               : OneProcessor(result, figures))
                                   : MoreProcessors(result, realtime);
  sentences.insert(sentences.end(), more.begin(), more.end());
  if (result.setup.beside.count > 0) {
    sentences.push_back(BesideSentence(result, realtime));
  }
  return sentences;
}

std::string VerdictsText(const std::vector<SetupResult>& results,
                         const std::vector<std::string>& warnings) {
  std::string text = std::string(kVerdictsTitle) + "\n";
  for (const SetupResult& result : results) {
    text += "\n" + Wrapped(EscapeText(result.setup.Name()) + ": " +
                               EscapeText(result.setup.Description()),
                           kTextWidth, "", "    ");
    std::string paragraph;
    for (const std::string& sentence : VerdictOfSetup(result)) {
      paragraph += (paragraph.empty() ? "" : " ") + sentence;
    }
    text += Wrapped(paragraph, kTextWidth, "  ", "  ");
  }
  if (!warnings.empty()) {
    text += "\nwarnings:\n";
    for (const std::string& warning : warnings) {
      text += Wrapped(EscapeText(warning), kTextWidth, "  ", "    ");
    }
  }
  return text;
}
