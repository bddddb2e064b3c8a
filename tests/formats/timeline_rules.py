"""What a document type cannot say about an exported timeline, checked.

    python3 timeline_rules.py fcpxml|xmeml FILE ROWS RATE

RATE is the video's nominal rate as a fraction ("30000/1001"). Checks that
every time lies on that rate's frame grid, every clip lies within its media,
the clips run end to end from the sequence's start with no gap or overlap,
each transition lies within the two clips it joins and crosses their border,
each marker lies within its clip, and there are ROWS clips. Prints each
problem on a line of its own and exits 1; otherwise prints the clips (source
in, duration), the transitions (start, duration, effect), the markers
(frame, name), all in frames, and "sound" when the video's sound is kept,
and exits 0.
"""
import sys
import xml.etree.ElementTree as ElementTree
from fractions import Fraction

problems = []


def problem(text):
    problems.append(text)


def fcpxml_time(text, frame):
    """A rational time as a whole number of frames, or a problem."""
    if text is None:
        return 0
    if not text.endswith("s"):
        problem("time %r has no unit" % text)
        return 0
    value = Fraction(text[:-1])
    frames = value / frame
    if frames.denominator != 1:
        problem("time %s is not on the frame grid of %s s" % (text, frame))
    return int(frames)


def check_fcpxml(root, rate):
    frame = 1 / rate
    if root.get("version") not in ("1.9", "1.10", "1.11"):
        problem("version %s is older than 1.9" % root.get("version"))
    formats = {f.get("id"): f for f in root.iter("format")}
    assets = {a.get("id"): a for a in root.iter("asset")}
    sequences = list(root.iter("sequence"))
    if len(list(root.iter("project"))) != 1 or len(sequences) != 1:
        problem("not one project with one sequence")
        return [], [], [], False
    sequence = sequences[0]
    declared = Fraction(formats[sequence.get("format")].get("frameDuration")[:-1])
    if declared != frame:
        problem("frameDuration %s is not one frame at %s" % (declared, rate))
    at = fcpxml_time(sequence.get("tcStart"), frame)
    start = at
    clips, transitions, markers = [], [], []
    spine = list(sequence.find("spine"))
    for index, element in enumerate(spine):
        offset = fcpxml_time(element.get("offset"), frame)
        duration = fcpxml_time(element.get("duration"), frame)
        if element.tag == "transition":
            continue
        if offset != at:
            problem("%s %r starts at frame %d, not where the one before ends (%d)"
                    % (element.tag, element.get("name"), offset, at))
        if duration < 1:
            problem("%s %r is empty" % (element.tag, element.get("name")))
        at = offset + duration
        if element.tag != "asset-clip":
            continue
        asset = assets[element.get("ref")]
        asset_start = fcpxml_time(asset.get("start"), frame)
        asset_end = asset_start + fcpxml_time(asset.get("duration"), frame)
        source = fcpxml_time(element.get("start"), frame)
        if source < asset_start or source + duration > asset_end:
            problem("clip %r runs outside its asset" % element.get("name"))
        clips.append((source - asset_start, duration))
        for marker in element.iter("marker"):
            mark = fcpxml_time(marker.get("start"), frame)
            fcpxml_time(marker.get("duration"), frame)
            if not source <= mark < source + duration:
                problem("marker %r lies outside its clip" % marker.get("value"))
            markers.append((mark - asset_start, marker.get("value")))
    for index, element in enumerate(spine):
        if element.tag != "transition":
            continue
        offset = fcpxml_time(element.get("offset"), frame)
        duration = fcpxml_time(element.get("duration"), frame)
        before = spine[index - 1] if index > 0 else None
        after = spine[index + 1] if index + 1 < len(spine) else None
        if before is None or after is None or "asset-clip" != before.tag or "asset-clip" != after.tag:
            problem("transition at frame %d does not lie between two clips" % offset)
            continue
        border = fcpxml_time(after.get("offset"), frame)
        before_start = fcpxml_time(before.get("offset"), frame)
        after_end = border + fcpxml_time(after.get("duration"), frame)
        if not before_start <= offset <= border <= offset + duration <= after_end:
            problem("transition at frame %d does not lie within the clips it joins" % offset)
        # The media it mixes: the outgoing clip's past its end, the incoming one's before its start.
        asset = assets[after.get("ref")]
        asset_start = fcpxml_time(asset.get("start"), frame)
        asset_end = asset_start + fcpxml_time(asset.get("duration"), frame)
        out_end = fcpxml_time(before.get("start"), frame) + border - before_start + offset + duration - border
        in_start = fcpxml_time(after.get("start"), frame) - (border - offset)
        if out_end > asset_end or in_start < asset_start:
            problem("transition at frame %d needs media the asset does not have" % offset)
        effect = element.find("filter-video")
        transitions.append((offset - start, duration, "" if effect is None else effect.get("name")))
    if fcpxml_time(sequence.get("duration"), frame) != at - start:
        problem("the sequence's duration is not its clips' length")
    sound = any(a.get("hasAudio") == "1" for a in assets.values())
    return clips, transitions, markers, sound


def number(element, name):
    text = element.findtext(name)
    try:
        return int(text)
    except (TypeError, ValueError):
        problem("%s %r is not a whole number of frames" % (name, text))
        return 0


def check_rate(element, rate, where):
    timebase = number(element, "timebase")
    ntsc = element.findtext("ntsc")
    counted = Fraction(timebase * 1000, 1001) if ntsc == "TRUE" else Fraction(timebase)
    if ntsc not in ("TRUE", "FALSE") or counted != rate:
        problem("%s counts %s frames a second (timebase %d, ntsc %s), not %s"
                % (where, counted, timebase, ntsc, rate))


def check_xmeml(root, rate):
    if root.get("version") not in ("4", "5"):
        problem("xmeml version %s is neither 4 nor 5" % root.get("version"))
    for element in root.iter("rate"):
        check_rate(element, rate, "a rate")
    sequence = root.find("sequence")
    files = {}
    for element in root.iter("file"):
        if element.find("pathurl") is not None:
            files[element.get("id")] = number(element, "duration")
    clips, transitions, markers = [], [], []
    tracks = [("video", t) for t in sequence.findall("media/video/track")]
    tracks += [("audio", t) for t in sequence.findall("media/audio/track")]
    spans = {}
    for kind, track in tracks:
        items = list(track)
        at = 0
        spans[kind] = []
        for index, item in enumerate(items):
            if item.tag != "clipitem":
                continue
            start, end = number(item, "start"), number(item, "end")
            source_in, source_out = number(item, "in"), number(item, "out")
            if start != at:
                problem("%s clip %r starts at frame %d, not where the one before ends (%d)"
                        % (kind, item.findtext("name"), start, at))
            if end - start != source_out - source_in or end <= start:
                problem("%s clip %r: its sequence and file spans differ or are empty"
                        % (kind, item.findtext("name")))
            length = files.get(item.find("file").get("id"))
            if length is None:
                problem("clip %r names a file that is not described" % item.findtext("name"))
            elif source_in < 0 or source_out > length:
                problem("clip %r runs outside its file" % item.findtext("name"))
            at = end
            spans[kind].append((source_in, end - start))
            if kind != "video":
                continue
            for marker in item.findall("marker"):
                mark = number(marker, "in")
                if not source_in <= mark < source_out:
                    problem("marker %r lies outside its clip" % marker.findtext("name"))
                markers.append((mark, marker.findtext("name")))
        for index, item in enumerate(items):
            if item.tag != "transitionitem":
                continue
            start, end = number(item, "start"), number(item, "end")
            before = items[index - 1] if index > 0 else None
            after = items[index + 1] if index + 1 < len(items) else None
            if before is None or after is None or before.tag != "clipitem" or after.tag != "clipitem":
                problem("transition at frame %d does not lie between two clips" % start)
                continue
            border = number(after, "start")
            if not number(before, "start") <= start <= border <= end <= number(after, "end"):
                problem("transition at frame %d does not lie within the clips it joins" % start)
            if number(before, "out") + end - border > files.get(before.find("file").get("id"), 0) or \
                    number(after, "in") - (border - start) < 0:
                problem("transition at frame %d needs media the file does not have" % start)
            transitions.append((start, end - start, item.findtext("effect/name")))
    if spans.get("audio") and spans["audio"] != spans["video"]:
        problem("the audio track's clips are not the video track's")
    clips = spans.get("video", [])
    if number(sequence, "duration") != sum(d for _, d in clips):
        problem("the sequence's duration is not its clips' length")
    return clips, transitions, markers, bool(spans.get("audio"))


def main():
    kind, path, rows, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), Fraction(sys.argv[4])
    root = ElementTree.parse(path).getroot()
    check = check_fcpxml if kind == "fcpxml" else check_xmeml
    clips, transitions, markers, sound = check(root, rate)
    if len(clips) != rows:
        problem("%d clips for %d rows" % (len(clips), rows))
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    for source, duration in clips:
        print("clip %d %d" % (source, duration))
    for start, duration, effect in transitions:
        print("transition %d %d %s" % (start, duration, effect))
    for frame, name in markers:
        print("marker %d %s" % (frame, name))
    if sound:
        print("sound")


main()
