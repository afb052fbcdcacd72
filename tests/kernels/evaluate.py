#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads what checks.sh printed (natively or on a guest's console), prints a
line per check with its figures and the scheduler's model beside the
measured tallies, and exits 1 when any check failed or never reported.

usage: evaluate.py NAME LOG
       evaluate.py --markdown NAME LOG [NAME LOG ...]
         (the model beside the measured tallies of each kernel, as tables)
       evaluate.py --idle-markdown NAME LOG [NAME LOG ...]
         (the loop beside the levels on each kernel, as a table)
"""
import math
import re
import sys

# The levels in their order, IDLE first, as priority-levels names them: taken
# from the log itself, from the program's own table.
LEVELS = []
ORDERINGS = ["root-nice0", "root-nice10", "user-nice0", "user-nice10"]
LOG_LIMIT = 65535

def blocks(text):
    """{name: (status, [lines])} of every block that ended."""
    found, name, lines = {}, None, []
    for raw in text.splitlines():
        line = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", raw).rstrip("\r")
        if line.startswith("@@ begin "):
            name, lines = line[len("@@ begin "):], []
        elif line.startswith("@@ end status=") and name is not None:
            found[name] = (int(line[len("@@ end status="):]), lines)
            name = None
        elif name is not None:
            lines.append(line)
    return found


def mapping(lines):
    """(policy, nice or None, share or None) of each level, IDLE first, as
    priority-levels --tsv read it back from the kernel; the level names, in
    that order, go to LEVELS."""
    if not lines or lines[0] != "level\tpolicy\tvalue\tweight\tshare":
        return None
    held, names = [], []
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != 5:
            return None
        names.append(fields[0])
        held.append((fields[1], None if fields[2] == "-" else int(fields[2]),
                     None if fields[4] in ("-", "strict") else
                     float(fields[4]) / 100))
    if not held:
        return None
    if not LEVELS:
        LEVELS.extend(names)
    return held


def levels_of(found):
    """LEVELS, from the first levels block that read back all seven."""
    for name in sorted(found):
        if name.startswith("levels "):
            mapping(found[name][1])
    return bool(LEVELS)


SUMMARY_HEADER = ("level\treports\trose_strictly\tevery_level_ran\tmin\t"
                  "lower_quartile\tmedian\tupper_quartile\tmax\tpredicted\t"
                  "deviation")


def summary(lines):
    """(reports, rising, every level ran, {level: (min, median, max)},
    {level: (predicted entries, deviation of the median in per cent or
    None)}) from trace-plot --summary --tsv, whose prediction is the
    product's own; None when the lines are not that table."""
    if not lines or lines[0] != SUMMARY_HEADER:
        return None
    counts, rows, predicted = None, {}, {}
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != 11:
            return None
        counts = counts or tuple(int(f) for f in fields[1:4])
        if fields[4] != "-":
            rows[fields[0]] = (int(fields[4]), int(fields[6]), int(fields[8]))
        if fields[9] != "-":
            predicted[fields[0]] = (float(fields[9]), None if fields[10] == "-"
                                    else float(fields[10]))
    if counts is None:
        return None
    return counts + (rows, predicted)


# How near the placement model must come to each fair level's share of
# processor time, in percentage points, and in what part of the lab's runs
# (the lab's own figures on real processors; the guests' clocks follow their
# instructions, and come within a tenth of a point).
PLACEMENT_WITHIN = 1.0
PLACEMENT_IN = 0.9


def placement(lines):
    """Each run of the lab's runs.tsv as {processors, run, sampled,
    placement, model_off, tally_off, tally_cpu_off}; None when the lines are
    not that table."""
    if not lines or not lines[0].startswith("setup\t"):
        return None
    header = lines[0].split("\t")
    wanted = ("processors", "run", "sample_fault", "placement", "model_off",
              "tally_off", "tally_cpu_off")
    if any(column not in header for column in wanted):
        return None
    runs = []
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) != len(header):
            return None
        row = dict(zip(header, fields))
        sampled = row["sample_fault"] == "-" and row["model_off"] != "-"
        runs.append({"processors": row["processors"], "run": row["run"],
                     "sampled": sampled, "placement": row["placement"],
                     "model_off": float(row["model_off"]) if sampled else 100.0,
                     "tally_off": row["tally_off"],
                     "tally_cpu_off": row["tally_cpu_off"]})
    return runs


def predictions(held, rows, predicted):
    """(level, nice, share, predicted entries, (min, median, max), deviation
    of the median in per cent or None) of each level with a share, the nice
    and share as priority-levels read them back, the prediction as
    trace-plot makes it from them."""
    found = []
    for level, (_, nice, share) in enumerate(held):
        name = LEVELS[level]
        if share is None or name not in predicted or name not in rows:
            continue
        entries, deviation = predicted[name]
        found.append((name, "idle" if nice is None else nice, share, entries,
                      rows[name], deviation))
    return found


def percent(deviation):
    return "    -" if deviation is None else f"{deviation:+5.1f}"


def model(held, rows, predicted):
    """Lines of predicted against measured entries for each level."""
    return [f"{level:<13} nice {nice:>4}  predicted {entries:7.0f} "
            f"({100 * share:5.2f}%)  measured {low:>5} … {high:<5}  median "
            f"{percent(deviation)}%"
            for level, nice, share, entries, (low, _, high), deviation
            in predictions(held, rows, predicted)]


def markdown(pairs):
    """One table per configuration: the model's share, then each kernel's
    measured range and how far its median lies from the prediction."""
    logs = [(name, blocks(open(path, encoding="utf-8",
                                errors="replace").read()))
            for name, path in pairs]
    for _, found in logs:
        levels_of(found)
    for ordering in ORDERINGS:
        columns, rows = [], {}
        for name, found in logs:
            held = mapping(found.get(f"levels {ordering}", (1, []))[1])
            parsed = summary(found.get(f"ordering {ordering}", (1, []))[1])
            if held is None or parsed is None:
                continue
            columns.append(f"{name} ({parsed[0]} runs)")
            for level, nice, share, entries, (low, _, high), deviation in \
                    predictions(held, parsed[3], parsed[4]):
                rows.setdefault(level, [f"{level}", f"{nice}",
                                        f"{100 * share:.2f}% ({entries:.0f})"])
                rows[level].append(f"{low}–{high} ({percent(deviation).strip()}%)")
        if not columns:
            continue
        print(f"\n{ordering}:\n")
        print("| level | nice | predicted | " + " | ".join(columns) + " |")
        print("|---" * (3 + len(columns)) + "|")
        for level in LEVELS:
            if level in rows:
                print("| " + " | ".join(rows[level]) + " |")


# How near the hierarchical model must come to a busy loop's share, in
# percentage points, as a median of the runs: over the whole run beside the
# six fair levels alone, and while all of them ran beside the six alone, a
# SCHED_IDLE thread and the IDLE level (after the log is full the run goes on
# until the last thread has had a turn to see it, which the kernel alone
# decides). A seventh thread at a nice value is measured, not held: a
# thread of weight 15 preempted holding the run log's lock stalls the six
# beside a busy program. The set-ups are checks.sh's, in its order.
IDLE_BESIDE_WITHIN = 2.0
IDLE_BESIDE_HELD = ":none"


def idle_beside_setups(found):
    """{set-up: [(status, lines) of each run]}, in checks.sh's order; a
    block per run, "idle-beside SET-UP RUN"."""
    setups = {}
    for check, block in found.items():
        words = check.split(" ")
        if len(words) == 3 and words[0] == "idle-beside":
            setups.setdefault(words[1], []).append(block)
    return setups


def idle_beside(lines):
    """Each run of idle-beside in a block, as {loop, model, program,
    seventh, while_all, end}: the loop's share of the processor time, the
    model's, the program's, how the kernel held the seventh thread (its
    policy and nice, or None without one), the loop's share while all the
    threads ran and how long the run went on after the log was full."""
    runs, run, rows = [], None, 0
    for line in lines:
        fields = line.split("\t")
        if line.startswith("# idle-beside "):
            run, rows = {"seventh": None}, 0
            runs.append(run)
        elif run is None or line.startswith("task\t"):
            continue
        elif fields[0] == "loop" and len(fields) == 8:
            run["loop"], run["model"] = float(fields[6]), float(fields[7])
        elif fields[0] == "program" and len(fields) == 8:
            run["program"] = float(fields[6])
        elif fields[0] in ("while_all", "end_s") and len(fields) == 2:
            run[fields[0].replace("_s", "")] = float(fields[1])
        elif len(fields) == 8 and fields[0] != "wall_s":
            rows += 1
            if rows == 7:
                run["seventh"] = f"{fields[1]} {fields[2]}"
    return [run for run in runs if "loop" in run and "program" in run]


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return (ordered[middle] if len(ordered) % 2
            else (ordered[middle - 1] + ordered[middle]) / 2)


def check_idle_beside(name, found, report):
    """The loop's share beside the levels, per set-up; the check holds the
    six fair levels alone to the model (within IDLE_BESIDE_WITHIN points, as
    a median, over the run and while all ran) and says the rest, beside a
    seventh thread, in figures."""
    setups = idle_beside_setups(found)
    if not setups:
        return
    ok, details = True, []
    for setup, blocks_of_runs in setups.items():
        runs = [run for _, lines in blocks_of_runs for run in idle_beside(lines)]
        failed = sum(1 for status, _ in blocks_of_runs if status != 0)
        if failed or len(runs) != len(blocks_of_runs):
            ok = False
            details.append(f"{setup}: {failed or len(blocks_of_runs) - len(runs)} runs failed")
            continue
        loop = [run["loop"] for run in runs]
        modelled = runs[0]["model"]
        if setup.endswith(IDLE_BESIDE_HELD):
            ok = ok and abs(median(loop) - modelled) <= IDLE_BESIDE_WITHIN
        whole = all("while_all" in run for run in runs)
        if whole:
            during = [run["while_all"] for run in runs]
            # With a seventh thread the shares are the kernel's finding
            # (a stall of the six shows here), told, not held.
            if setup.endswith(IDLE_BESIDE_HELD):
                ok = ok and abs(median(during) - modelled) <= IDLE_BESIDE_WITHIN
        seventh = runs[0]["seventh"]
        print(f"{name}    idle-beside {setup:<13} {len(runs)} runs: the loop "
              f"{median(loop):.1f} % ({min(loop):.1f}–{max(loop):.1f})"
              + (f", while all ran {median(during):.1f} % "
                 f"({min(during):.1f}–{max(during):.1f}), the run going on "
                 f"{median(run['end'] for run in runs):.3f} s after the log "
                 "was full" if whole else "")
              + f"; the model {modelled:.1f} %; the program "
              f"{median(run['program'] for run in runs):.1f} %"
              + (f"; the seventh thread {seventh}" if seventh else ""))
        details.append(f"{setup} {median(loop):.1f} %"
                       + (f" ({median(during):.1f} % while all ran)"
                          if whole else ""))
    report("idle-beside", ok, "the loop's median share beside the levels "
           f"(within {IDLE_BESIDE_WITHIN} points of the model beside the six "
           "alone; beside a seventh thread told, not held): "
           + ", ".join(details))


def idle_markdown(pairs):
    """A row per set-up: the model's share of the loop, then each kernel's
    median and range over its runs, over the whole run and while all the
    threads ran, and how long the run went on after the log was full."""
    logs = [(name, blocks(open(path, encoding="utf-8",
                               errors="replace").read()))
            for name, path in pairs]
    print("| loop, seventh thread | model | " +
          " | ".join(name for name, _ in logs) + " |")
    print("|---|---|" + "---|" * len(logs))
    setups = []
    for _, found in logs:
        setups += [setup for setup in idle_beside_setups(found)
                   if setup not in setups]
    for setup in setups:
        cells, modelled = [], "-"
        for _, found in logs:
            runs = [run for _, lines in idle_beside_setups(found).get(setup, [])
                    for run in idle_beside(lines)]
            if not runs:
                cells.append("-")
                continue
            loop = [run["loop"] for run in runs]
            modelled = f"{runs[0]['model']:.1f} %"
            cell = (f"{median(loop):.1f} % ({min(loop):.1f}–{max(loop):.1f}, "
                    f"{len(runs)} runs)")
            if all("while_all" in run for run in runs):
                during = [run["while_all"] for run in runs]
                cell += (f"; while all ran {median(during):.1f} % "
                         f"({min(during):.1f}–{max(during):.1f}); "
                         f"{median(run['end'] for run in runs):.3f} s on")
            cells.append(cell)
        loop, seventh = setup.split(":")
        print(f"| {loop}, {seventh} | {modelled} | " + " | ".join(cells) + " |")


def check_placement(name, found, report):
    """The lab's runs on two processors against the placement model, and on
    one the tallies against the processor time, where the log has them."""
    if "placement" in found:
        status, lines = found["placement"]
        runs = placement(lines)
        if status != 0 or runs is None:
            report("placement", False, f"status {status}: " + " | ".join(lines[-3:]))
        else:
            two = [run for run in runs if run["processors"] == "2"]
            near = sum(1 for run in two if run["model_off"] <= PLACEMENT_WITHIN)
            sampled = all(run["sampled"] for run in runs)
            report("placement", two and sampled
                   and near >= math.ceil(PLACEMENT_IN * len(two)),
                   f"{len(two)} runs on 2 processors, every run sampled: "
                   f"{'yes' if sampled else 'no'}; the placement model within "
                   f"{PLACEMENT_WITHIN} points of each fair level's processor "
                   f"time in {near}")
            for run in runs:
                if run["processors"] == "2":
                    print(f"{name}    placement run {run['run']}: "
                          f"{run['placement']}; model off by "
                          f"{run['model_off']:.2f} points, tallies at the "
                          f"processors' speeds by {run['tally_off']}")
                else:
                    print(f"{name}    one processor run {run['run']}: tallies "
                          f"off the processor time by {run['tally_cpu_off']} "
                          "points")


def main():
    if sys.argv[1] == "--markdown":
        markdown(list(zip(sys.argv[2::2], sys.argv[3::2])))
        return 0
    if sys.argv[1] == "--idle-markdown":
        idle_markdown(list(zip(sys.argv[2::2], sys.argv[3::2])))
        return 0
    name, path = sys.argv[1], sys.argv[2]
    text = open(path, encoding="utf-8", errors="replace").read()
    found = blocks(text)
    failed = False

    def report(check, ok, detail):
        nonlocal failed
        failed = failed or not ok
        print(f"{name}  {check:<20} {'PASS' if ok else 'FAIL'}  {detail}")

    # A guest booted for the placement alone checks that alone.
    only_placement = "@@ only placement" in text
    if only_placement and "placement" not in found:
        report("placement", False, "no result: the run stopped before it")
    if only_placement:
        check_placement(name, found, report)
        return 1 if failed else 0
    # And one for the idle level beside a loop.
    if "@@ only idle-beside" in text:
        if not idle_beside_setups(found):
            report("idle-beside", False, "no result: the run stopped before it")
        check_idle_beside(name, found, report)
        return 1 if failed else 0

    if not levels_of(found):
        report("levels", False, "no levels read back: the probe did not run")
        return 1

    for ordering in ORDERINGS:
        check = f"ordering {ordering}"
        if check not in found:
            report(check, False, "no result: the run stopped before it")
            continue
        status, lines = found[check]
        parsed = summary(lines)
        if status != 0 or parsed is None:
            report(check, False, f"status {status}: " + " | ".join(lines[:3]))
            continue
        reports, rising, ran, rows, predicted = parsed
        tallies = ", ".join(f"{level} {rows[level][0]}…{rows[level][2]}"
                            for level in LEVELS if level in rows)
        report(check, reports > 0 and rising == reports and ran == reports,
               f"{reports} runs, rose strictly in {rising}, every level ran in "
               f"{ran}; tallies {tallies}")
        held = mapping(found.get(f"levels {ordering}", (1, []))[1])
        if held is not None:
            for line in model(held, rows, predicted):
                print(f"{name}    model {ordering:<12} {line}")

    if "realtime" not in found:
        report("realtime", False, "no result: the run stopped before it")
    else:
        status, lines = found["realtime"]
        entries = {f[1]: int(f[2]) for f in (l.split("\t") for l in lines[1:])
                   if len(f) > 2 and f[1] in LEVELS}
        report("realtime", status == 0 and entries.get("ABOVE_NORMAL") == LOG_LIMIT,
               "under chrt --rr 1, ABOVE_NORMAL made "
               f"{entries.get('ABOVE_NORMAL', '?')} of {LOG_LIMIT} entries")

    # Present where the machine had the processors for it.
    check_placement(name, found, report)
    # Present where the checks were given the program.
    check_idle_beside(name, found, report)

    for suite in ("Scales/KernelLevels", "Table/KernelClass"):
        check = f"table {suite}"
        if check not in found:
            report(check, False, "no result: the run stopped before it")
            continue
        status, lines = found[check]
        passed = [int(m.group(1)) for m in
                  (re.match(r"\[  PASSED  \] (\d+) tests?\.", l) for l in lines)
                  if m]
        failures = [l for l in lines if "FAILED" in l]
        # A suite that ran no test checked nothing.
        report(check, status == 0 and passed and passed[0] > 0 and not failures,
               f"{passed[0] if passed else 0} tests passed"
               + (": " + " | ".join(failures[:4]) if failures else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
