"""The batch's processes name the folder of their temporary files outright.
Left to find it, Python writes a probe file into each folder it considers,
and a batch killed at that moment would leave the probe behind."""
import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "src", "app", "batch"))

import batch_rules  # noqa: E402


def never_probed():
    pytest.fail("Python looked for its temporary folder by writing a probe file")


@pytest.mark.parametrize("named, expected", [
    ("folder", "folder"),       # the environment's TMPDIR, a folder
    (None, "/tmp"),             # no TMPDIR
    ("missing", "/tmp"),        # a TMPDIR that is no folder
], ids=["a named folder", "none named", "a name that is no folder"])
def test_the_temporary_folder_is_named_without_a_probe(monkeypatch, tmp_path, named, expected):
    monkeypatch.setattr(tempfile, "tempdir", None)
    monkeypatch.setattr(tempfile, "_get_default_tempdir", never_probed)
    if named is None:
        monkeypatch.delenv("TMPDIR", raising=False)
    else:
        monkeypatch.setenv("TMPDIR", str(tmp_path / named))
        if named == "folder":
            os.mkdir(tmp_path / named)
    batch_rules.settle_temporary_folder()
    assert tempfile.gettempdir() == (str(tmp_path / expected) if expected == "folder" else expected)
    with tempfile.TemporaryFile():
        pass
    if named == "folder":
        assert os.listdir(tmp_path / named) == []
