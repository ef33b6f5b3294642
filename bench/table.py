#!/usr/bin/env python3
"""Prints one table from Google Benchmark JSON files: each "ours/<figure>" beside
"limit/<figure>" (medians when repetitions were run), or beside its goal when the figure is a
share of a core or a memory growth."""
import json
import re
import sys

# Order of the rows: by the longest of these that the figure starts with.
ORDER = ["export", "capture", "capture camera", "purge", "device list", "draw", "preview CPU",
         "preview CPU camera", "preview decode", "frame", "start", "picture", "memory"]

# Figures without a measured limit: the counter that holds the figure and the goal it is held to.
GOALS = {
    "cpu_percent": (10.0, "%", "goal: 10 % of one core"),
    "rss_growth_kib": (1024.0, "KiB", "goal: 1 MiB"),
    "max_rss_mib": (32.0, "MiB", "goal: 32 MiB"),
}
# Figures held to a goal of their own: (figure prefix, counter) -> goal.
FIGURE_GOALS = {
    ("preview CPU camera", "cpu_percent"): (5.0, "%", "goal: 5 % of one core"),
}
UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(paths):
    results = {}
    for path in paths:
        with open(path) as handle:
            text = handle.read()
        if not text.strip():
            continue  # a program none of whose benchmarks the filter chose writes nothing
        document = json.loads(text)
        for entry in document.get("benchmarks", []):
            name = re.sub(r"/(iterations:\d+|repeats:\d+|manual_time|real_time)", "",
                          entry.get("run_name", entry["name"]))
            aggregate = entry.get("aggregate_name")
            if aggregate not in (None, "median"):
                continue
            if aggregate is None and name in results and results[name].get("aggregate_name"):
                continue
            if entry.get("error_occurred"):
                entry["real_time"] = float("nan")
            results[name] = entry
    return results


def show(seconds):
    if seconds != seconds:
        return "failed"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)


def main(paths):
    results = load(paths)
    rows = [("figure", "ours", "limit", "ratio")]
    def rank(name):
        figure = name[len("ours/"):]
        matches = [(len(p), i) for i, p in enumerate(ORDER) if figure.startswith(p)]
        group = max(matches)[1] if matches else len(ORDER)
        sizes = [int(number) for number in re.findall(r"\d+", figure)]
        return (group, sizes, figure)

    for name, entry in sorted(results.items(), key=lambda item: rank(item[0])):
        if not name.startswith("ours/"):
            continue
        figure = name[len("ours/"):]
        counter = next((c for c in GOALS if c in entry), None)
        if counter is not None:
            goal, unit, text = next((g for (prefix, c), g in FIGURE_GOALS.items()
                                     if c == counter and figure.startswith(prefix)),
                                    GOALS[counter])
            value = entry[counter]
            rows.append((figure, "%.3g %s" % (value, unit), text, "%.2f" % (value / goal)))
            continue
        ours = entry["real_time"] * UNITS[entry.get("time_unit", "ns")]
        # The limit of the same name, then further limits "<figure> + <more work>", a row each.
        limits = [("", results.get("limit/" + figure))]
        limits += sorted((key[len("limit/" + figure):], value) for key, value in results.items()
                         if key.startswith("limit/" + figure + " + "))
        if limits[0][1] is None:
            limits = limits[1:]
        if not limits:
            rows.append((figure, show(ours), "(no limit)", "-"))
            continue
        for suffix, limit in limits:
            theirs = limit["real_time"] * UNITS[limit.get("time_unit", "ns")]
            ratio = ours / theirs if theirs > 0 else float("nan")
            rows.append((figure + (" (limit" + suffix + ")" if suffix else ""), show(ours),
                         show(theirs), "%.2f" % ratio))
    widths = [max(len(row[i]) for row in rows) for i in range(4)]
    for index, row in enumerate(rows):
        print("| " + " | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)) + " |")
        if index == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    main(sys.argv[1:])
