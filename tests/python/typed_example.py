"""A researcher's script over the package, held to its stubs by mypy --strict
and run on a video: the arguments are a video and a folder to write into."""
import sys
import threading
from fractions import Fraction
from typing import Optional

import numpy
import numpy.typing

import shotscene


def brightest_keyframe(analysis: shotscene.Analysis) -> Optional[int]:
    best: Optional[int] = None
    best_level = -1.0
    for number, rgb in analysis.keyframe_arrays(size=(64, 48)):
        pixels: numpy.typing.NDArray[numpy.uint8] = rgb
        level = float(pixels.mean())
        if level > best_level:
            best, best_level = number, level
    return best


def main(video: str, folder: str) -> None:
    told: list[shotscene.Phase] = []
    stop = threading.Event()
    analysis = shotscene.analyse(video, shot_keyframes=True, progress=lambda p: told.append(p.phase), cancel=stop)
    rate: Optional[Fraction] = analysis.frame_rate_fraction
    rejected = [c.pair for c in analysis.candidates or [] if c.verdict is not shotscene.Verdict.GRADUAL_CHANGE]
    try:
        analysis.write(folder + "/clip", statistics=True)
    except FileNotFoundError as missing:
        print("no folder", missing.filename)
        return
    except shotscene.ResultNotWritten as error:
        print("not written", error.errno, error.subject)
        return
    loaded = shotscene.load(folder + "/clip")
    pairs = loaded.pairs
    similarity = pairs["similarity"] if pairs is not None else None
    base: str = shotscene.base_path(video)
    tables = analysis.to_pandas()
    print(len(analysis.shots), rate, len(rejected), brightest_keyframe(analysis), told[-1] is shotscene.Phase.FINISHED,
          len(similarity) if similarity is not None else None, base.endswith("clip"), len(tables.shots))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
