"""Start-up of the real binary without any terminal (a script, CI): the lines
go to standard error, the /C answers come from standard input, the voice table
goes to standard output, and the full screen refuses to start."""
import os
import subprocess
import sys
import tempfile


def run(binary, cwd, arguments, stdin=b""):
    # A new session has no controlling terminal, so /dev/tty cannot be opened.
    result = subprocess.run([binary, *arguments], input=stdin, capture_output=True, cwd=cwd,
                            start_new_session=True, timeout=10, env={**os.environ, "TRACVOX_SB": "none"})
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def expect(condition, what, *texts):
    if not condition:
        raise AssertionError(what + "\n" + "\n----\n".join(texts))


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        code, out, err = run(binary, tmp, [])
        expect(code == 1, f"usage ends with 1, not {code}", err)
        expect("   Syntax: Tracvox filename[.MOD]" in err and "/220  : Set SoundBlaster" in err,
               "usage on standard error", err)
        expect(out == "", "nothing on standard output", out)

        code, out, err = run(binary, tmp, ["NEW", "/C", "/TAB"], b"S")
        expect(code == 0, f"/TAB ends with 0, not {code}", err)
        expect("(l/s)?S\n" in err, "the answer read from standard input and echoed", err)
        expect("Title : Untitled" in out and "╔" in out, "the voice table on standard output", out)
        expect(not os.path.exists(os.path.join(tmp, "NEW.MOD")), "nothing written before a save")

        code, out, err = run(binary, tmp, ["NEW", "/C"], b"L")
        expect(code == 1 and "needs a terminal" in err, f"the editor refuses without a terminal ({code})", err)

        code, out, err = run(binary, tmp, ["NEW", "/C"])
        expect(code == 1 and "input ended" in err, f"no answer piped in ({code})", err)

        code, out, err = run(binary, tmp, ["missing"])
        expect(code == 2 and "MOD-file not found. Check path & filename!" in err, f"missing file ({code})", err)
    print("start-up without a terminal: ok")


if __name__ == "__main__":
    main()
