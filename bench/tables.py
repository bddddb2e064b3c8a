"""The tables of the results and the results files."""
import datetime
import json
import os
from fractions import Fraction

from common import RESULTS, ROOT, describe_cores, describe_machine, evaluate, measured_cpus
from peers import (
    PEER_FILTER, PEER_NAMES, PYSCENEDETECT, PYSCENEDETECT_DETECTORS, PYSCENEDETECT_PYTHON)

GROUPS = ["test pictures", "real footage"]
# The stages of the run's own counters, in the order the stage table shows them.
STAGES = ["decode", "conversion", "measure", "matching", "colour counts", "check", "scenes",
          "image decode", "image encode", "waiting", "setup", "unclocked"]


def pooled(all_scores):
    """Scores over several videos, from the summed counts."""
    out = {}
    false_alarms = sum(s["false_alarms"] for s in all_scores)
    for name in ("all", "cuts", "graduals"):
        hits = sum(s[name]["matched"] for s in all_scores)
        total = sum(s[name]["transitions"] for s in all_scores)
        precision = evaluate.ratio(hits, hits + false_alarms)
        recall = evaluate.ratio(hits, total)
        out[name] = {"matched": hits, "transitions": total, "precision": precision,
                     "recall": recall, "f1": evaluate.f1(precision, recall)}
    out["false_alarms"] = false_alarms
    out["boundaries"] = sum(s["boundaries"] for s in all_scores)
    distractors = {}
    for s in all_scores:
        for kind, d in s["distractors"].items():
            into = distractors.setdefault(kind, {"distractors": 0, "fired": 0})
            into["distractors"] += d["distractors"]
            into["fired"] += d["fired"]
    out["distractors"] = distractors
    return out


def number(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def peer_keys(rows):
    return [k for k in PEER_NAMES if rows and all(k in r["peers"] for r in rows)]


def groups_of(rows):
    """(label, rows) for every group present, then the total when there is more than one."""
    out = [(g, [r for r in rows if r["group"] == g]) for g in GROUPS]
    out = [(g, rs) for g, rs in out if rs]
    return out + [("total", rows)] if len(out) > 1 else out


def table(rows, cores):
    """shotscene per video, each group's totals and the corpus total."""
    head = ("| video | group | size | fps | frames | trans. | F1 all | F1 cuts | F1 grad. "
            "| precision | recall | wall s | frames/s | ×decode | ×decode with images "
            "| CPU ms/frame | decode CPU ms/frame | peak MiB |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]

    def row(label, group, size, fps, frames, transitions, shot, r):
        lines.append(
            f"| {label} | {group} | {size} | {fps} | {frames} | {transitions} "
            f"| {number(shot['all']['f1'])} | {number(shot['cuts']['f1'])} "
            f"| {number(shot['graduals']['f1'])} | {number(shot['all']['precision'])} "
            f"| {number(shot['all']['recall'])} | {r['shot_wall']:.2f} "
            f"| {frames / r['shot_wall']:.0f} | {r['shot_wall'] / r['decode_wall']:.2f} "
            f"| {r['images_wall'] / r['decode_wall']:.2f} "
            f"| {1000 * r['shot_cpu'] / frames:.2f} | {1000 * r['decode_cpu'] / frames:.2f} "
            f"| {r['shot_peak_mib']:.0f} |")

    for r in rows:
        fps = f"{float(Fraction(r['fps'])):.2f}".rstrip("0").rstrip(".")
        row(r["name"], r["group"], r["size"], fps, r["frames"], r["transitions"],
            r["shot_scores"], r)
    # Times add up over the corpus, so the totals are pooled per frame; memory is the largest.
    for label, members in groups_of(rows):
        sums = {key: sum(r[key] for r in members)
                for key in ("shot_wall", "images_wall", "decode_wall", "shot_cpu", "decode_cpu")}
        sums["shot_peak_mib"] = max(r["shot_peak_mib"] for r in members)
        row(f"**{label}**", "", "", "", sum(r["frames"] for r in members),
            sum(r["transitions"] for r in members),
            pooled([r["shot_scores"] for r in members]), sums)
    return "\n".join(lines)


def tool_rows(members):
    """Per tool over a set of videos: pooled scores, frames/s, ×decode, CPU ms/frame."""
    frames = sum(r["frames"] for r in members)
    decode = sum(r["decode_wall"] for r in members)
    tools = [("shotscene", pooled([r["shot_scores"] for r in members]),
              sum(r["shot_wall"] for r in members), sum(r["shot_cpu"] for r in members))]
    for key in peer_keys(members):
        tools.append((PEER_NAMES[key], pooled([r["peers"][key]["scores"] for r in members]),
                      sum(r["peers"][key]["wall"] for r in members),
                      sum(r["peers"][key]["cpu"] for r in members)))
    return [{"tool": name, "scores": scores, "fps": frames / wall, "x_decode": wall / decode,
             "cpu_ms": 1000 * cpu / frames} for name, scores, wall, cpu in tools] + [
        {"tool": "pure decode", "scores": None, "fps": frames / decode, "x_decode": 1.0,
         "cpu_ms": 1000 * sum(r["decode_cpu"] for r in members) / frames}]


def comparison_table(rows):
    """Every tool side by side, per group and in total."""
    lines = ["| group | videos, frames, transitions | tool | F1 all | F1 cuts | F1 grad. "
             "| precision | recall | frames/s | ×decode | CPU ms/frame |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for label, members in groups_of(rows):
        size = (f"{len(members)}, {sum(r['frames'] for r in members)}, "
                f"{sum(r['transitions'] for r in members)}")
        for i, t in enumerate(tool_rows(members)):
            s = t["scores"]
            scores = ("| – | – | – | – | – " if s is None else
                      f"| {number(s['all']['f1'])} | {number(s['cuts']['f1'])} "
                      f"| {number(s['graduals']['f1'])} | {number(s['all']['precision'])} "
                      f"| {number(s['all']['recall'])} ")
            lines.append(f"| {label if i == 0 else ''} | {size if i == 0 else ''} | {t['tool']} "
                         f"{scores}| {t['fps']:.0f} | {t['x_decode']:.2f} | {t['cpu_ms']:.2f} |")
    return "\n".join(lines)


def stage_table(rows):
    """CPU ms per frame by stage, from the run's counters, beside the pure decode's."""
    rows = [r for r in rows if r.get("stages")]
    if not rows:
        return "No stage counters (stage_times_bench was not built)."
    head = ("| video | run | pure decode | " + " | ".join(STAGES)
            + " | all | CPU × pure decode | frames read again |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]
    for r in rows:
        decode_ms = 1000 * r["decode_cpu"] / r["frames"]
        for kind in ("plain", "images"):
            st = r["stages"][kind]
            cells = " | ".join(number(st["stage_ms"].get(k, 0.0)) for k in STAGES)
            lines.append(f"| {r['name']} | {'-kf_shot -kf_scene' if kind == 'images' else 'tables'} "
                         f"| {decode_ms:.2f} | {cells} | {st['cpu_ms']:.2f} "
                         f"| {st['cpu_ms'] / decode_ms:.2f} | {st['read_again']} |")
    return "\n".join(lines)


def per_video_peers_table(rows):
    keys = peer_keys(rows)
    names = ["shotscene"] + [PEER_NAMES[k] for k in keys]
    lines = ["| video | group | " + " | ".join(f"{n} F1" for n in names) + " | "
             + " | ".join(f"{n} frames/s" for n in names) + " | decode frames/s |"]
    lines.append("|" + "---|" * (3 + 2 * len(names)))
    for r in rows:
        f1s = [r["shot_scores"]["all"]["f1"]] + [r["peers"][k]["scores"]["all"]["f1"]
                                                 for k in keys]
        walls = [r["shot_wall"]] + [r["peers"][k]["wall"] for k in keys]
        lines.append(f"| {r['name']} | {r['group']} | " + " | ".join(number(x) for x in f1s)
                     + " | " + " | ".join(f"{r['frames'] / w:.0f}" for w in walls)
                     + f" | {r['frames'] / r['decode_wall']:.0f} |")
    return "\n".join(lines)


def distractor_table(rows):
    keys = peer_keys(rows)
    names = ["shotscene"] + [PEER_NAMES[k] for k in keys]
    lines = ["| group | distractor | in corpus | " + " | ".join(f"{n} fired" for n in names)
             + " |", "|" + "---|" * (3 + len(names))]
    for label, members in groups_of(rows):
        tools = [pooled([r["shot_scores"] for r in members])] + [
            pooled([r["peers"][k]["scores"] for r in members]) for k in keys]
        for i, kind in enumerate(sorted(tools[0]["distractors"])):
            fired = [t["distractors"].get(kind, {"fired": 0})["fired"] for t in tools]
            lines.append(f"| {label if i == 0 else ''} | {kind} "
                         f"| {tools[0]['distractors'][kind]['distractors']} | "
                         + " | ".join(str(x) for x in fired) + " |")
        lines.append("| | false alarms, all | | " + " | ".join(
            f"{t['false_alarms']} of {t['boundaries']} boundaries" for t in tools) + " |")
    return "\n".join(lines)


def frame_number_note(rows):
    checked = [r for r in rows if r.get("pyscenedetect_frames")]
    if not checked:
        return ""
    wrong = sum(r["pyscenedetect_frames"]["wrong"] for r in checked)
    past = [r["name"] for r in checked if r["pyscenedetect_frames"]["past_the_end"]]
    rows_total = sum(r["pyscenedetect_frames"]["rows"] for r in checked)
    text = (f"PySceneDetect's frame numbers (from time stamps) against the decoded frames: of "
            f"{rows_total} frame rows of its statistics on {len(checked)} videos, "
            f"{wrong} carry a time that is not that of the decoded frame of the same number")
    if past:
        text += (f"; on {len(past)} of them ({', '.join(past)}) it reads "
                 f"{sum(r['pyscenedetect_frames']['past_the_end'] for r in checked)} frame(s) in "
                 f"all past the last decoded one (OpenCV's reader), which only lengthens its "
                 f"last scene")
    return text + "."


def detail_lines(rows, scores_of):
    lines = []
    for r in rows:
        s = scores_of(r)
        missed = ", ".join(f"{t['type']} {t['first']}–{t['last']}"
                           + (f" ({t['effect']})" if t.get("effect") not in (None, "cut") else "")
                           for t in s["missed"]) or "none"
        alarms = ", ".join(str(b) for b in s["unmatched_boundaries"]) or "none"
        lines.append(f"- {r['name']}: missed {missed}; false alarms after frames {alarms}")
    return "\n".join(lines)


def peer_sentence(rows):
    keys = [k for k in peer_keys(rows) if k in PYSCENEDETECT_DETECTORS]
    if not keys:
        return "; PySceneDetect was not there"
    return ("; PySceneDetect 0.7.1 (" + os.path.relpath(PYSCENEDETECT, ROOT) + ") as `"
            + f"{PYSCENEDETECT_PYTHON} -m scenedetect -q -c EMPTY -i V -o DIR detect-DETECTOR "
            "list-scenes -q -f DETECTOR.csv` with DETECTOR " + " and ".join(keys)
            + " at their defaults (EMPTY an empty configuration file)")


def write_results(label, rows, cores, elapsed, build_seconds, corpus_seconds, runs,
                  corpus_folder, revision, load_start, load_end):
    os.makedirs(RESULTS, exist_ok=True)
    today = datetime.date.today().isoformat()
    scene = [r["scene_phase_wall"] for r in rows if r["scene_phase_wall"] is not None]
    total_wall = sum(r["shot_wall"] for r in rows)
    scene_note = (f"Of shotscene's {total_wall:.2f} s, the scene phase (from its first line "
                  f"naming scenes to the end) took {sum(scene):.2f} s "
                  f"({100 * sum(scene) / total_wall:.0f} %)."
                  if scene else "shotscene printed no scene phase in these runs.")
    same = all(r["shot_runs_identical"] for r in rows)
    images_same = all(r["images_tables_identical"] for r in rows)
    peers_text = "\n\n".join(
        f"## {PEER_NAMES[k]}: misses and false alarms\n"
        + detail_lines(rows, lambda r, k=k: r["peers"][k]["scores"]) for k in peer_keys(rows))
    text = f"""# Benchmark results

Measured {today} on {cores} cores ({describe_machine() or 'unknown processor'}), shotscene at {revision}, corpus {os.path.basename(corpus_folder)}.
Cores: {describe_cores(load_start, load_end)}
Timing figures are medians of {runs} runs. `×decode` is a tool's wall time over that of `ffmpeg -v error -i V -f null -` on the same file in the same run; `×decode with images` the same for `shotscene V -kf_shot -kf_scene`.
`CPU ms/frame` is user + system time (GNU time) per frame.
Peers: `ffmpeg -i V -vf "{PEER_FILTER}" -f null -`{peer_sentence(rows)}.
Totals pool the matches and the seconds of their videos; the total peak memory is the largest of any video.

## Every tool, per group

{comparison_table(rows)}

## Per video

{per_video_peers_table(rows)}

{table(rows, cores)}

## Where shotscene's CPU goes

CPU ms per frame by stage, from the run's own thread CPU counters (one run each; `decode` holds the codec's threads, found as the process's CPU beyond the run's own threads; `waiting` is those threads' time in hand-offs; `unclocked` the process's CPU no stage counted), beside the pure decode's CPU ms per frame (GNU time).

{stage_table(rows)}

## Distractors

{distractor_table(rows)}

{frame_number_note(rows)}
{scene_note}
The {runs} runs of shotscene gave {'identical' if same else 'DIFFERENT'} shot tables on every video; the runs writing images gave {'the same' if images_same else 'DIFFERENT'} shot tables.
The whole benchmark took {elapsed / 60:.1f} min: {build_seconds / 60:.1f} min building, {corpus_seconds / 60:.1f} min making (or finding) the corpus.

## shotscene: misses and false alarms (boundary = last frame before the change)
{detail_lines(rows, lambda r: r["shot_scores"])}

## ffmpeg scene > 0.3: misses and false alarms
{detail_lines(rows, lambda r: r["peers"]["ffmpeg"]["scores"])}

{peers_text}
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "revision": revision, "cores": cores, "cpus": measured_cpus(),
                   "runs": runs, "peers": {k: PEER_NAMES[k] for k in peer_keys(rows)},
                   "load_start": load_start, "load_end": load_end, "videos": rows}, f, indent=1)
    return text
