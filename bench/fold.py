#!/usr/bin/env python3
"""Folds the raw measurements of bench/run into one table and bench/work/results.json.

Inputs in the raw folder: time_<file>.json (hyperfine), memory.tsv (file, tool, KB per run),
answers.tsv (file, tool, exit code, output) and optionally the decoder benchmark's JSON.
Standard library only, so it runs with any Python 3.
"""

import argparse
import json
import os
import re
import statistics
import sys

SMALL_BYTES = 10 * 1024
# The decoder benchmark's files with targets of their own (the rest only need the common one).
DECODER_LARGE = ("photo_1165x859.gif", "huge_4000x3000.gif", "photo_interlaced_2400x1800.gif")
DECODER_LONG_ANIMATION = ("animated_200.gif",)


def load_manifest(corpus):
    files = []
    with open(os.path.join(corpus, "manifest.tsv")) as f:
        for line in f:
            name, w, h = line.rstrip("\n").split("\t")
            files.append({"file": name, "width": int(w), "height": int(h),
                          "bytes": os.path.getsize(os.path.join(corpus, name))})
    return files


def answered(tool, rc, out, w, h):
    """True when the tool gave the file's size (peers within one pixel: some count inclusively)."""
    if tool == "true":
        return True
    if tool.startswith("quorvel"):
        return out == f'width="{w}" height="{h}"'  # the report's first line, its blank stripped
    if rc != 0:
        return False
    out = re.sub(r"\x1b\[[0-9;]*m", "", out)  # the npm peer colours its answer
    nums = [int(n) for n in re.findall(r"\d+", out)]
    near = lambda a, b: abs(a - b) <= 1
    return any(near(a, w) and near(b, h) for a, b in zip(nums, nums[1:]))


def fold_decoder(path):
    """Pixel bytes per second from the decoder benchmark, paired ours against giflib by name."""
    if path == "none" or not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        rate = b.get("bytes_per_second") or b.get("pixel_bytes_per_second")
        if rate is None:
            continue
        name = b.get("run_name", b["name"])
        low = name.lower()
        tool = "giflib" if "giflib" in low else "oracle" if "oracle" in low else "quorvel"
        key = re.sub(r"(?i)(giflib|oracle|quorvel|ours)", "", name)
        key = re.sub(r"[_/]{2,}", "/", key).strip("_/")
        rows.setdefault(key, {})[tool] = rate
    out = []
    for key, tools in sorted(rows.items()):
        row = {"case": key, "bytes_per_second": tools}
        if "quorvel" in tools and "giflib" in tools:
            row["ratio_to_giflib"] = tools["quorvel"] / tools["giflib"]
        out.append(row)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raw", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--decoder", default="none")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    files = load_manifest(args.corpus)
    answers = {}
    with open(os.path.join(args.raw, "answers.tsv")) as f:
        for line in f:
            name, tool, rc, out = (line.rstrip("\n").split("\t") + [""])[:4]
            # The file's path is no answer: names such as photo_1165x859.gif hold digits.
            out = out.replace(os.path.join(args.corpus, name), "<file>").replace(name, "<file>")
            answers[(name, tool)] = (int(rc), out.strip())
    memory = {}
    with open(os.path.join(args.raw, "memory.tsv")) as f:
        for line in f:
            name, tool, kb = (line.rstrip("\n").split("\t") + [""])[:3]
            if kb.strip().isdigit():
                memory.setdefault((name, tool), []).append(int(kb))

    tools = []
    for entry in files:
        with open(os.path.join(args.raw, f"time_{entry['file']}.json")) as f:
            results = json.load(f)["results"]
        entry["tools"] = {}
        for r in results:
            tool = r["command"]
            if tool not in tools:
                tools.append(tool)
            # quorvel-kept is the same program on the same file: it shares quorvel's answer.
            same = "quorvel" if tool.startswith("quorvel") else tool
            rc, out = answers.get((entry["file"], same), (None, ""))
            kb = memory.get((entry["file"], same))
            entry["tools"][tool] = {
                "median_s": r["median"],
                "mean_s": r["mean"],
                "stddev_s": r.get("stddev"),
                "runs": len(r.get("times", [])),
                "peak_kb": int(statistics.median(kb)) if kb else None,
                "answered": answered(tool, rc, out, entry["width"], entry["height"]),
                "output": out[:200],
            }
        ours = entry["tools"].get("quorvel")
        for tool, t in entry["tools"].items():
            t["ratio_to_ours"] = t["median_s"] / ours["median_s"] if ours else None

    decoder = fold_decoder(args.decoder)
    targets = check_targets(files, decoder)
    print_table(files, tools, decoder, targets)
    with open(args.out, "w") as f:
        json.dump({"files": files, "decoder": decoder, "targets": targets}, f, indent=2)
    print(f"\nwritten: {args.out}")


def check_targets(files, decoder):
    small = [e for e in files if e["bytes"] < SMALL_BYTES and "quorvel" in e["tools"]]
    targets = []

    def add(name, figure, limit, ok, detail):
        targets.append({"target": name, "figure": figure, "limit": limit, "met": ok,
                        "detail": detail})

    if small:
        worst = max(small, key=lambda e: e["tools"]["quorvel"]["median_s"] /
                    e["tools"]["true"]["median_s"])
        r = worst["tools"]["quorvel"]["median_s"] / worst["tools"]["true"]["median_s"]
        add("small file: whole run / /bin/true", round(r, 2), "<= 1.5", r <= 1.5,
            f"worst {worst['file']}")
        cells = [(e["tools"][t]["ratio_to_ours"], e["file"], t) for e in small
                 for t in e["tools"] if not t.startswith("quorvel") and t != "true"
                 and e["tools"][t]["answered"]]
        if cells:
            r, f, t = min(cells)
            add("small file: slowest-to-fastest peer / ours", round(r, 1), ">= 10", r >= 10,
                f"fastest peer that measured: {t} on {f}")
        kept = [e for e in small if "quorvel-kept" in e["tools"]]
        if kept:
            worst = max(kept, key=lambda e: e["tools"]["quorvel-kept"]["median_s"] /
                        e["tools"]["true"]["median_s"])
            r = worst["tools"]["quorvel-kept"]["median_s"] / worst["tools"]["true"]["median_s"]
            add("small file, report and marker kept from the run before: whole run / /bin/true",
                round(r, 2), "<= 1.5", r <= 1.5, f"worst {worst['file']}")
        mems = [(e["tools"]["quorvel"]["peak_kb"] or 0, e["file"]) for e in small]
        kb, f = max(mems)
        add("small file: peak memory (KB)", kb, "< 4096", kb < 4096, f"worst {f}")
    by_name = {e["file"]: e for e in files}
    tiny, big = by_name.get("tiny.jpg"), by_name.get("large_5mb.jpg")
    if tiny and big and "quorvel" in tiny["tools"]:
        r = big["tools"]["quorvel"]["median_s"] / tiny["tools"]["quorvel"]["median_s"]
        add("5 MB JPEG / tiny JPEG", round(r, 2), "<= 3", r <= 3, "baseline")
        tp, bp = by_name.get("tiny_progressive.jpg"), by_name.get("large_5mb_progressive.jpg")
        if tp and bp:
            r = bp["tools"]["quorvel"]["median_s"] / tp["tools"]["quorvel"]["median_s"]
            add("5 MB JPEG / tiny JPEG (progressive)", round(r, 2), "<= 3", r <= 3,
                "progressive")
    if decoder:
        paired = {d["case"]: d["ratio_to_giflib"] for d in decoder if "ratio_to_giflib" in d}
        if paired:
            f = min(paired, key=paired.get)
            add("GIF decoding / giflib, every file (pixel bytes per second)",
                round(paired[f], 2), ">= 3", paired[f] >= 3, f"worst {f}")
        for cases, limit, what in ((DECODER_LARGE, 4, "photos, 4000 x 3000, large interlaced"),
                                   (DECODER_LONG_ANIMATION, 5.5, "200-frame animation")):
            found = {c: paired[c] for c in cases if c in paired}
            if found:
                f = min(found, key=found.get)
                add(f"GIF decoding / giflib, {what}", round(found[f], 2), f">= {limit}",
                    found[f] >= limit, f"worst {f}")
    return targets


def ms(s):
    return f"{s * 1000:.2f}"


def print_table(files, tools, decoder, targets):
    def grid(title, cell):
        print(f"\n{title}")
        head = f"{'file':26} {'bytes':>8}" + "".join(f" | {t:>14}" for t in tools)
        print(head)
        print("-" * len(head))
        for e in files:
            line = f"{e['file']:26} {e['bytes']:>8}"
            for t in tools:
                c = e["tools"].get(t)
                line += f" | {cell(c) if c else '':>14}"
            print(line)

    def time_cell(c):
        ratio = f"x{c['ratio_to_ours']:.1f}" if c["ratio_to_ours"] else ""
        return f"{'' if c['answered'] else '!'}{ms(c['median_s'])} {ratio:>6}"

    grid("Whole runs: median ms and ratio to quorvel ('!': gave no size for this file)", time_cell)
    grid("Peak memory: maximum resident set in KB (median of the runs)",
         lambda c: str(c["peak_kb"]) if c["peak_kb"] is not None else "?")
    if decoder:
        print("\nGIF decoder: pixel MB/s (median), ours against giflib")
        for d in decoder:
            rates = "  ".join(f"{t} {v / 1e6:.1f}" for t, v in sorted(d["bytes_per_second"].items()))
            ratio = f"  x{d['ratio_to_giflib']:.2f}" if "ratio_to_giflib" in d else ""
            print(f"  {d['case']:40} {rates}{ratio}")
    else:
        print("\nGIF decoder: no decoder benchmark built (bench/decoder)")
    print("\nTargets")
    for t in targets:
        print(f"  [{'met' if t['met'] else 'MISSED':6}] {t['target']}: {t['figure']} "
              f"(target {t['limit']}; {t['detail']})")


if __name__ == "__main__":
    sys.exit(main())
