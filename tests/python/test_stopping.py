"""A run stops on a cancel event set from another thread, and on Ctrl-C:
SIGINT delivered to the process raises KeyboardInterrupt while the frames are
still being read. How soon is a speed figure (bench/python_interrupt), not a
test: a loaded machine may take longer than a second to schedule the child."""
import textwrap
import threading

import pytest

import shotscene
from conftest import answer_after_sigint


def test_a_cancel_from_another_thread_stops_the_run(long_video, tmp_path):
    cancel = threading.Event()
    told = []

    def progress(p):
        told.append(p)
        if p.frames_done > 0 and len(told) == 2:
            threading.Thread(target=cancel.set).start()

    with pytest.raises(shotscene.Cancelled) as raised:
        shotscene.analyse(long_video, progress=progress, cancel=cancel)
    assert raised.value.subject == long_video
    assert told and told[-1].frames_done < 3600, "stopped while reading the frames"


def test_an_exception_of_the_progress_callback_stops_the_run_and_comes_back(long_video):
    def progress(p):
        if p.frames_done > 0:
            raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        shotscene.analyse(long_video, progress=progress)


CHILD = textwrap.dedent("""
    import sys, time
    import shotscene
    told = []
    def progress(p):
        told.append(p.frames_done)
        if len(told) == 2:
            print("reading", flush=True)
    try:
        shotscene.analyse(sys.argv[1], progress=progress)
        print("completed", told[-1], flush=True)
    except KeyboardInterrupt:
        print("interrupted", told[-1], flush=True)
""")


def test_sigint_raises_keyboard_interrupt_while_the_frames_are_read(long_video):
    answer = answer_after_sigint(CHILD, long_video).split()
    assert answer[0] == "interrupted", answer
    assert int(answer[1]) < 3600, "stopped while reading the frames"
